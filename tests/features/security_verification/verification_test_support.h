#pragma once

// What the verification screen tests share: the bundled fonts, themed windows and screenshots, a source of
// injected QR detections, and the encryption engine's side of a coordinator over devices held in memory.
#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/security_verification/widgets/matrix_verification_qr_scanner.h"
#include "platform/matrix/e2ee/verification.h"
#include "tests/support/build_paths.h"
#include "tests/support/shown_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace zv::test {

inline void loadVerificationFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    AppAssets::setBaseDir(inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    AppFonts::loadBundledFonts();
    loaded = true;
}

inline QPalette themePalette(bool dark)
{
    return dark ? AppTheme::dark().palette() : AppTheme::light().palette();
}

// Saves the widget's picture as <name>-<light|dark>.png where ZV_SHOT_DIR says, else under the build tree.
inline void screenshot(QWidget& widget, const QString& name, bool dark)
{
    QString dir = qEnvironmentVariable("ZV_SHOT_DIR");
    if (dir.isEmpty())
        dir = inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    QTest::qWait(30);
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(dir + u'/' + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
}

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The visible button whose accessible name or text is `label`; null when none.
inline QAbstractButton* buttonNamed(const QWidget& root, const QString& label)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) && root.isVisible())
            continue;
        if (button->accessibleName() == label || button->text() == label)
            return button;
    }
    return nullptr;
}

inline bool showsText(const QWidget& root, const QString& text)
{
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (shownText(label->text(), label->textFormat()) == text && label->isVisibleTo(&root))
            return true;
    return false;
}

// A scanner whose detections the test hands in.
class InjectedScanSource final : public MatrixQrScanSource
{
public:
    QWidget* buildScanner(std::function<void(const QrDetection&)> onDetect, QWidget* parent) const override
    {
        detect = std::move(onDetect);
        auto* view = new QWidget(parent);
        view->setObjectName(QStringLiteral("injectedCamera"));
        view->setStyleSheet(QStringLiteral("background: #202830;"));
        return view;
    }

    mutable std::function<void(const QrDetection&)> detect;
};

// The engine's side of a coordinator for devices held in memory: the steps the library itself does not
// take are recorded, the clock is the device's.
class InMemorySteps final : public VerificationCoordinatorSteps
{
public:
    explicit InMemorySteps(std::function<qint64()> now) : now_(std::move(now)) {}

    QCoro::Task<void> prepareVerificationKeys(Verification, std::optional<QByteArray>) override { co_return; }
    QCoro::Task<void> finalizeQrVerification(Verification) override
    {
        ++finalized;
        co_return;
    }
    void syncSasStarterRole(matrix::e2ee::KeyVerification&) override {}
    QCoro::Task<void> continueDeviceVerificationStart(Verification, std::function<QCoro::Task<void>()> action) override
    {
        co_await action();
    }
    QCoro::Task<void> secretStorageStep(Verification, std::optional<QString> recoveryKey, bool skip) override
    {
        secretSteps << (skip ? QStringLiteral("skip") : recoveryKey.value_or(QString()));
        co_return;
    }
    bool clientHasUserId() const override { return true; }
    QCoro::Task<void> generateQrCode(Verification) override { co_return; }
    qint64 nowMs() const override { return now_(); }

    int finalized = 0;
    QStringList secretSteps; // "skip", or the recovery key given

private:
    std::function<qint64()> now_;
};

// A verification put in any state by the test, for the views no exchange in memory reaches.
class ScriptedVerification final : public matrix::e2ee::KeyVerification
{
public:
    ScriptedVerification(matrix::e2ee::VerificationHost& host, QString deviceId)
        : KeyVerification(host, QStringLiteral("scripted-transaction"), std::move(deviceId), true)
    {
    }

    void force(matrix::e2ee::KeyVerificationState state)
    {
        setState(state);
        if (onUpdate)
            onUpdate();
    }
};

} // namespace zv::test
