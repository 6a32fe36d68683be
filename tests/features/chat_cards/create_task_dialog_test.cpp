// The create task dialog as a real widget: quick deadline, reminder and priority, refusal, failure and send.
#include "features/chat_cards/create_task_dialog.h"

#include "core/media_saver/snack_bar_host.h"
#include "features/chat_cards/task_ai_consent.h"
#include "host/services/settings_preferences.h"
#include "tests/features/chat_room/themed_page_test.h"

#include <QCalendarWidget>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class TaskDialogMessages : public SnackBarHost
{
public:
    void hideCurrent() override {}
    void show(const SnackBar& bar) override { shown << bar.text; }
    QStringList shown;
};

class CreateTaskWidget : public test::ThemedPageTest {};

TEST_P(CreateTaskWidget, QuickDeadlineRefusalFailureAndSend)
{
    TaskDialogMessages messages;
    std::vector<MatrixTask> sent;
    bool fail = true;
    CreateTaskDialog::Services services;
    services.userId = [] { return u"@an:hs"_s; };
    services.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); };
    services.send = [&](MatrixTask task) -> QCoro::Task<void> {
        sent.push_back(task);
        if (fail)
            throw std::runtime_error("M_FORBIDDEN");
        co_return;
    };
    CreateTaskDialog* dialog = CreateTaskDialog::show(page_, services, &messages);
    EXPECT_EQ(dialog->fields().reminderMinutes, 15);
    dialog->submitButton()->click();
    EXPECT_EQ(messages.shown.last(), u"Vui lòng nhập tiêu đề nhiệm vụ"_s);
    EXPECT_TRUE(sent.empty());

    dialog->titleField()->setText(u"Họp rà soát tiến độ"_s);
    dialog->chooseQuickDue(3);
    EXPECT_EQ(dialog->dueLine()->text(), u"📅 09:00 - 21/12/2026"_s);
    dialog->chooseReminder(1440);
    dialog->choosePriority(TaskPriority::high);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*dialog, u"create_task_dialog_"_s + themeName()));

    dialog->submitButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.shown.last(), u"Lỗi tạo nhiệm vụ: M_FORBIDDEN"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->titleField()->text(), u"Họp rà soát tiến độ"_s);

    fail = false;
    dialog->submitButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().reminderMinutesBefore, 1440);
    EXPECT_EQ(sent.back().priority, TaskPriority::high);
    EXPECT_EQ(sent.back().dueDate, QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    EXPECT_FALSE(sent.back().assigneeName);
    EXPECT_EQ(sent.back().creatorName, u"Tôi"_s);
    EXPECT_EQ(messages.shown.last(), u"Đã tạo nhiệm vụ thành công!"_s);
}

// Answers a task extraction with a fixed model reply and counts what it was asked.
class FakeTaskModel : public DirectAIClient
{
public:
    AiTextStreamPtr chatStream(const AIConfig&, const std::vector<DirectAIMessage>&) override { return nullptr; }
    QCoro::Task<QString> chat(AIConfig config, std::vector<DirectAIMessage> messages, FallbackNotice) override
    {
        asked << messages.back().content;
        configs.push_back(config);
        if (hold)
            co_await *hold;
        co_return reply;
    }

    QString reply;
    QStringList asked;
    std::vector<AIConfig> configs;
    // Set: the answer waits for it.
    std::optional<QFuture<void>> hold;
};

class TaskAiFill : public test::ThemedPageTest
{
protected:
    CreateTaskDialog::Services services(const std::optional<QString>& initialText)
    {
        CreateTaskDialog::Services s;
        s.userId = [] { return u"@an:hs"_s; };
        s.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); };
        s.send = [](MatrixTask) -> QCoro::Task<void> { co_return; };
        s.initialText = initialText;
        s.aiConfig = []() -> QCoro::Task<AIConfig> {
            AIConfig config;
            config = AIConfig::fromJson(nlohmann::json{{"provider", "openai"}, {"apiKey", "sk-test"}, {"model", "gpt-4o-mini"},
                {"enableAutoFallback", true}, {"backups", {{{"provider", "deepseek"}, {"apiKey", "sk-other"}}}}});
            co_return config;
        };
        s.aiClient = [this]() -> DirectAIClient& { return model_; };
        s.consent = &consent_;
        return s;
    }

    TaskAiConsentDialog* waitForConsentDialog(QWidget* over)
    {
        TaskAiConsentDialog* asking = nullptr;
        (void)QTest::qWaitFor([&] { return (asking = over->findChild<TaskAiConsentDialog*>()) && asking->isVisible(); }, 2000);
        return asking;
    }

    QTemporaryDir dir_;
    TaskAiConsent consent_{std::make_shared<host::SettingsPreferences>(dir_.filePath(u"prefs.ini"_s))};
    FakeTaskModel model_;
    TaskDialogMessages messages_;
};

TEST_P(TaskAiFill, AsksConsentNamingTheVendorAndMergesTheAnswer)
{
    const QString text = u"Mai 9h họp rà soát tiến độ, gấp nhé"_s;
    model_.reply = u"```json\n{\"title\":\"Họp rà soát tiến độ\",\"description\":null,"
                   u"\"dueDate\":\"2026-12-15T09:00:00\",\"priority\":\"high\",\"assigneeName\":\"\"}\n```"_s;
    CreateTaskDialog* dialog = CreateTaskDialog::show(page_, services(text), &messages_);
    EXPECT_EQ(dialog->titleField()->text(), text);
    ASSERT_TRUE(dialog->aiFillButton());
    dialog->titleField()->setText(u"Họp"_s);
    dialog->descriptionField()->setPlainText(u"Phòng 3"_s);
    dialog->assigneeField()->setText(u"Minh"_s);
    dialog->chooseReminder(60);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*dialog, u"create_task_ai_fill_"_s + themeName()));

    // Declining sends nothing and changes nothing.
    dialog->aiFillButton()->click();
    TaskAiConsentDialog* asking = waitForConsentDialog(dialog);
    ASSERT_TRUE(asking);
    EXPECT_TRUE(asking->questionLabel()->text().contains(u"OpenAI (ChatGPT)"_s));
    EXPECT_TRUE(env_.screenshot(*asking, u"create_task_ai_consent_"_s + themeName()));
    asking->refuseButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isAnalyzing(); }, 2000));
    EXPECT_TRUE(model_.asked.isEmpty());
    EXPECT_FALSE(consent_.granted(u"@an:hs"_s));
    EXPECT_EQ(dialog->titleField()->text(), u"Họp"_s);
    EXPECT_FALSE(dialog->fields().due);

    // Agreeing sends the whole message text; blank answers keep what was typed, the priority is taken.
    dialog->aiFillButton()->click();
    asking = waitForConsentDialog(dialog);
    ASSERT_TRUE(asking);
    asking->agreeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isAnalyzing() && !model_.asked.isEmpty(); }, 2000));
    EXPECT_EQ(model_.asked, QStringList{text});
    // Only the provider the user agreed to: no backups, no fallback.
    ASSERT_EQ(model_.configs.size(), 1u);
    EXPECT_TRUE(model_.configs[0].backups.empty());
    EXPECT_FALSE(model_.configs[0].enableAutoFallback);
    EXPECT_TRUE(model_.configs[0].primaryOnly);
    EXPECT_EQ(dialog->titleField()->text(), u"Họp rà soát tiến độ"_s);
    EXPECT_EQ(dialog->descriptionField()->toPlainText(), u"Phòng 3"_s);
    EXPECT_EQ(dialog->assigneeField()->text(), u"Minh"_s);
    EXPECT_EQ(dialog->fields().priority, TaskPriority::high);
    EXPECT_EQ(dialog->fields().due, QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    EXPECT_EQ(dialog->fields().reminderMinutes, 60);
    EXPECT_EQ(messages_.shown.last(), u"✨ AI đã tự động điền thông tin nhiệm vụ!"_s);

    // The answer is kept for the account only: this account is not asked again, another one would be.
    EXPECT_TRUE(consent_.granted(u"@an:hs"_s));
    EXPECT_FALSE(consent_.granted(u"@binh:hs"_s));
    QPromise<void> answered;
    answered.start();
    model_.hold = answered.future();
    dialog->aiFillButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.asked.size() == 2; }, 2000));
    EXPECT_FALSE(dialog->findChild<TaskAiConsentDialog*>());
    // While the model reads, the button is busy and a second tap asks nothing more.
    EXPECT_TRUE(dialog->isAnalyzing());
    EXPECT_FALSE(dialog->aiFillButton()->isEnabled());
    EXPECT_EQ(dialog->aiFillButton()->text().replace(u"&&"_s, u"&"_s), u"AI đang phân tích & điền thông tin..."_s);
    dialog->analyzeWithAi(text);
    EXPECT_EQ(model_.asked.size(), 2);
    EXPECT_TRUE(env_.screenshot(*dialog, u"create_task_ai_analyzing_"_s + themeName()));
    answered.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isAnalyzing(); }, 2000));
    dialog->close();
}

TEST_P(TaskAiFill, AnEndpointWithoutHttpsGetsNothing)
{
    CreateTaskDialog::Services s = services(u"Thứ Sáu nộp báo cáo"_s);
    s.aiConfig = []() -> QCoro::Task<AIConfig> {
        AIConfig config;
        config = AIConfig::fromJson(nlohmann::json{{"provider", "custom"}, {"baseUrl", "http://ai.example.org/v1"}, {"model", "m"}});
        co_return config;
    };
    consent_.grant(u"@an:hs"_s);
    CreateTaskDialog* dialog = CreateTaskDialog::show(page_, s, &messages_);
    dialog->aiFillButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isAnalyzing(); }, 2000));
    EXPECT_TRUE(model_.asked.isEmpty());
    EXPECT_EQ(messages_.shown.last(), AIConfig::insecureEndpointText());
    dialog->close();
}

TEST_P(TaskAiFill, DoubleTapOnCreateSendsOnce)
{
    QPromise<void> gate;
    gate.start();
    QFuture<void> released = gate.future();
    int sends = 0;
    CreateTaskDialog::Services s = services(std::nullopt);
    s.send = [&](MatrixTask) -> QCoro::Task<void> {
        ++sends;
        co_await released;
    };
    CreateTaskDialog* dialog = CreateTaskDialog::show(page_, s, &messages_);
    dialog->titleField()->setText(u"Nộp báo cáo"_s);
    dialog->submitButton()->click();
    dialog->submitButton()->click();
    dialog->submitTask();
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_TRUE(env_.screenshot(*dialog, u"create_task_sending_"_s + themeName()));
    QPointer<CreateTaskDialog> open(dialog);
    gate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000));
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(messages_.shown.last(), u"Đã tạo nhiệm vụ thành công!"_s);
}

TEST_P(TaskAiFill, OpeningTextPrefillsTheTitleUpTo60Units)
{
    const QString sixty = QString(58, u'a') + u"😀"_s;
    const struct
    {
        std::optional<QString> initialText;
        QString title;
        bool offersFill;
    } cases[] = {
        {std::nullopt, QString(), false},
        {u"  \n "_s, QString(), false},
        {u"  "_s + sixty + u"  "_s, sixty, true},
        {sixty + u"b"_s, QString(), true},
    };
    for (const auto& c : cases) {
        CreateTaskDialog dialog(services(c.initialText), page_);
        EXPECT_EQ(dialog.titleField()->text(), c.title) << c.initialText.value_or(u"(none)"_s).toStdString();
        EXPECT_EQ(dialog.aiFillButton() != nullptr, c.offersFill);
        EXPECT_EQ(dialog.findChild<QLabel*>(u"create_task_message_text"_s) != nullptr, c.offersFill);
    }
}

TEST_P(TaskAiFill, DeadlineRowOpensBoundedPickers)
{
    CreateTaskDialog* dialog = CreateTaskDialog::show(page_, services(std::nullopt), &messages_);
    // No deadline: tomorrow at 17:00, between yesterday and a year ahead.
    QTest::mouseClick(dialog->dueLine(), Qt::LeftButton);
    auto* picker = dialog->findChild<DueDatePickerDialog*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2026, 12, 15));
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2026, 12, 13));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2027, 12, 14));
    EXPECT_EQ(picker->timeEdit()->time(), QTime(17, 0));
    picker->calendar()->setSelectedDate(QDate(2026, 12, 16));
    picker->timeEdit()->setTime(QTime(14, 30));
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*picker, u"create_task_due_picker_"_s + themeName()));
    picker->accept();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->dueLine()->text(), u"📅 14:30 - 16/12/2026"_s);
    EXPECT_TRUE(env_.screenshot(*dialog, u"create_task_due_row_"_s + themeName()));

    // Cancelling keeps the deadline; the pickers open on it.
    dialog->pickDueDate();
    picker = dialog->findChild<DueDatePickerDialog*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2026, 12, 16));
    EXPECT_EQ(picker->timeEdit()->time(), QTime(14, 30));
    picker->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->fields().due, QDateTime(QDate(2026, 12, 16), QTime(14, 30)));
    dialog->close();
}

INSTANTIATE_TEST_SUITE_P(Themes, TaskAiFill, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

INSTANTIATE_TEST_SUITE_P(Themes, CreateTaskWidget, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
