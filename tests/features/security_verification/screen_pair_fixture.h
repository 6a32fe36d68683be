#pragma once

// Verification screens on device A of two devices held in memory: a themed window to put them in, the
// engine's steps of each device on its own clock, the scanner fed by the test, and the messages pumped.
#include "tests/features/security_verification/verification_test_support.h"
#include "tests/platform/matrix/e2ee/verification_pair.h"

#include <QVBoxLayout>

namespace zv::test {

class ScreenPairFixture : public matrix::e2ee::test::VerificationPair
{
protected:
    void SetUp() override
    {
        VerificationPair::SetUp();
        loadVerificationFonts();
        window_.setPalette(themePalette(dark_));
        window_.setAutoFillBackground(true);
        window_.resize(520, 760);
        layout_ = new QVBoxLayout(&window_);
        layout_->setContentsMargins(0, 0, 0, 0);
        MatrixVerificationQrScanner::setScanSource(&scanSource_);
    }

    void TearDown() override { MatrixVerificationQrScanner::setScanSource(nullptr); }

    // Lets both sides work until nothing moves.
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            QTest::qWait(15);
            pump();
        }
    }

    int sent(const matrix::e2ee::test::DeviceHost& host, const QString& type) const
    {
        return int(std::count_if(host.log.begin(), host.log.end(), [&](const auto& s) { return s.type == type; }));
    }

    void shoot(const QString& name) { screenshot(window_, name, dark_); }

    // The other device scanned A's code: two quick taps on the screen's confirmation send one "done".
    void confirmTheScanTwice(QWidget& screen)
    {
        QAbstractButton* confirm = nullptr;
        ASSERT_TRUE(waitFor([&] { return (confirm = buttonNamed(screen, QStringLiteral("Xác nhận mã khớp"))) != nullptr; }));
        confirm->click();
        confirm->click();
        settle();
        EXPECT_EQ(sent(a, QStringLiteral("m.key.verification.done")), 1);
    }

    bool dark_ = false;
    QWidget window_;
    QVBoxLayout* layout_ = nullptr;
    InMemorySteps stepsA_{[this] { return a.clock; }};
    InMemorySteps stepsB_{[this] { return b.clock; }};
    InjectedScanSource scanSource_;
};

} // namespace zv::test
