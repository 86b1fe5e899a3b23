#pragma once

#include "core/print/ReceiptRenderer.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QStringList>

#include <vector>

namespace shouju::test {

// Keeps what it was asked to print; fails when told to.
class FakeReceiptPrinter final : public ReceiptPrinter
{
public:
    Status print(const ReceiptLayout& layout, const QString& documentName) override
    {
        if (!failWith.isEmpty())
            return Status::failure(ErrFileAccess, failWith);
        printed.push_back(layout);
        documents << documentName;
        return Status::success();
    }
    // Paints the document into a PDF in memory, as a printer would take it.
    Status printDocument(const QString& documentName, const std::function<bool(QPagedPaintDevice&)>& render) override
    {
        if (!failWith.isEmpty())
            return Status::failure(ErrFileAccess, failWith);
        QBuffer buffer(&lastDocument);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        if (!render(writer))
            return Status::failure(ErrFileAccess, QStringLiteral("render"));
        documents << documentName;
        return Status::success();
    }
    std::vector<ReceiptLayout> printed;
    QByteArray lastDocument;
    QStringList documents;
    QString failWith;
};

} // namespace shouju::test
