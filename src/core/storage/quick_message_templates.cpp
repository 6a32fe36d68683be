#include "core/storage/quick_message_templates.h"

#include "core/storage/encrypted_json_vault.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QStringList templatesOf(const std::optional<nlohmann::json>& stored)
{
    QStringList list;
    if (!stored || !stored->is_array())
        return list;
    for (const nlohmann::json& item : *stored) {
        if (item.is_string())
            list << QString::fromStdString(item.get<std::string>());
    }
    return list;
}

} // namespace

QuickMessageTemplates::QuickMessageTemplates()
    : vault_(std::make_unique<EncryptedJsonVault>(u"quick_message_templates"_s))
{
}

QuickMessageTemplates::~QuickMessageTemplates() = default;

QCoro::Task<QStringList> QuickMessageTemplates::list(QString userId)
{
    if (userId.isEmpty())
        co_return QStringList();
    std::optional<nlohmann::json> stored = co_await vault_->read(std::move(userId));
    co_return templatesOf(stored);
}

QCoro::Task<QStringList> QuickMessageTemplates::add(QString userId, QString text)
{
    if (userId.isEmpty())
        throw std::runtime_error("Matrix client not initialized");
    // Made into a task before it is awaited: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    auto updating = vault_->update(std::move(userId), [text](std::optional<nlohmann::json> current) {
        nlohmann::json list = nlohmann::json::array();
        for (const QString& item : withTemplate(templatesOf(current), text))
            list.push_back(item.toStdString());
        return list;
    });
    nlohmann::json written = co_await std::move(updating);
    co_return templatesOf(written);
}

QStringList QuickMessageTemplates::withTemplate(QStringList templates, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return templates;
    templates.removeAll(trimmed);
    templates.prepend(trimmed);
    while (templates.size() > kMax)
        templates.removeLast();
    return templates;
}

} // namespace zv
