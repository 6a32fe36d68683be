#include "core/matrix/threads/open_thread_registry.h"

namespace zv {

QString OpenThreadRegistry::activeAccount;
QHash<QString, QHash<QString, QHash<QString, int>>> OpenThreadRegistry::screens_;
QHash<QString, QHash<QString, QString>> OpenThreadRegistry::panes_;

void OpenThreadRegistry::open(const QString& roomId, const QString& threadRootId)
{
    ++screens_[activeAccount][roomId][threadRootId];
}

void OpenThreadRegistry::close(const QString& roomId, const QString& threadRootId)
{
    const auto account = screens_.find(activeAccount);
    if (account == screens_.end())
        return;
    const auto room = account->find(roomId);
    if (room == account->end())
        return;
    const auto thread = room->find(threadRootId);
    if (thread != room->end()) {
        if (*thread <= 1)
            room->erase(thread);
        else
            --*thread;
    }
    if (room->isEmpty())
        account->erase(room);
    if (account->isEmpty())
        screens_.erase(account);
}

bool OpenThreadRegistry::isOpen(const QString& roomId, const QString& threadRootId)
{
    if (screens_.value(activeAccount).value(roomId).value(threadRootId) > 0)
        return true;
    const auto account = panes_.constFind(activeAccount);
    if (account == panes_.cend())
        return false;
    const auto pane = account->constFind(roomId);
    return pane != account->cend() && *pane == threadRootId;
}

void OpenThreadRegistry::setPaneThread(const QString& roomId, const std::optional<QString>& threadRootId)
{
    auto& account = panes_[activeAccount];
    if (threadRootId) {
        account.insert(roomId, *threadRootId);
        return;
    }
    account.remove(roomId);
    if (account.isEmpty())
        panes_.remove(activeAccount);
}

void OpenThreadRegistry::resetAccount(const QString& accountId)
{
    screens_.remove(accountId);
    panes_.remove(accountId);
    if (activeAccount == accountId)
        activeAccount.clear();
}

} // namespace zv
