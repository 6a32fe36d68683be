#pragma once

#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QTranslator>

#include <memory>
#include <optional>

namespace zv {

// Qt's own texts (the standard dialog buttons, the file dialog) in the application language: installs one
// translator into the application when it is created and replaces it whenever the language changes. Only the
// chosen language's catalogue is read. The system's Qt catalogue is used where it has one ("zh"); Vietnamese,
// which the system's Qt translations leave out, has a built-in set of those texts; "en" and a language with
// neither keep Qt's English.
class QtTranslations final : public QObject
{
    Q_OBJECT

public:
    // `directory` holds the system's Qt catalogues (qtbase_<language>.qm); Qt's own translations folder when
    // empty.
    explicit QtTranslations(platform::state::ProviderContainer& container, QString directory = {},
        QObject* parent = nullptr);
    ~QtTranslations() override;

    // The language code whose Qt texts are installed; empty while Qt's English shows.
    const QString& installedLanguage() const { return installed_; }

    // The translator of Qt's texts for the language code, or none for English and languages without any.
    static std::unique_ptr<QTranslator> translatorFor(const QString& code, const QString& directory);

private:
    void apply();

    platform::state::ProviderContainer& container_;
    QString directory_;
    std::optional<QString> applied_; // the language code last applied, whatever it installed
    QString installed_;
    std::unique_ptr<QTranslator> translator_;
};

} // namespace zv
