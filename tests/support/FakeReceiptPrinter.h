#pragma once

#include "receipts/ReceiptRenderer.h"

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
    std::vector<ReceiptLayout> printed;
    QStringList documents;
    QString failWith;
};

} // namespace shouju::test
