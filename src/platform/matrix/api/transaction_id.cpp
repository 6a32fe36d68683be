#include "platform/matrix/api/transaction_id.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace matrix {

TransactionIdGenerator::TransactionIdGenerator()
    : prefix_(u"zv"_s + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0')
          + u'.')
{
}

QString TransactionIdGenerator::next()
{
    return prefix_ + QString::number(counter_.fetch_add(1, std::memory_order_relaxed) + 1);
}

QString newTransactionId()
{
    static TransactionIdGenerator generator;
    return generator.next();
}

} // namespace matrix
