#pragma once

#include "common/Prompter.h"

#include <QStringList>

namespace shouju::bench {

// Benchmarks answer no question and show no message.
class NullPrompter final : public Prompter
{
public:
    void inform(const QString&) override {}
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString chooseFile(const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
};

// Given names and surnames the generated registers draw on.
inline const QString kSurnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈");
inline const QString kGiven = QStringLiteral(
    "子涵欣怡梓轩浩宇一诺雨桐可馨思远俊杰紫萱明轩嘉怡佳琪晨曦宇航博文天佑语嫣若曦雅静梦琪诗涵皓然");
inline const QStringList kClasses = {QStringLiteral("大一班"), QStringLiteral("大二班"),
                                     QStringLiteral("中一班"), QStringLiteral("中二班"),
                                     QStringLiteral("小一班"), QStringLiteral("小二班")};

} // namespace shouju::bench
