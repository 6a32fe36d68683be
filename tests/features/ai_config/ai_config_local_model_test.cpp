// The configuration screen's connection test against a real model: the local OpenAI-compatible server of the
// "llm" fixture as the user's custom endpoint. The model is a small English one: its answer is asserted present,
// not its wording.
#include "tests/features/ai_config/ai_config_screen_fixture.h"

#include <QFile>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// The fixture's server: http://127.0.0.1:<port>/v1.
QString localModelUrl()
{
    QFile portFile(qEnvironmentVariable("ZV_TEST_STATE") + u"/llm/port"_s);
    if (!portFile.open(QIODevice::ReadOnly))
        return {};
    return u"http://127.0.0.1:"_s + QString::fromUtf8(portFile.readAll().trimmed()) + u"/v1"_s;
}

class AIConfigLocalModel : public test::AIConfigScreenFixture
{};

TEST_F(AIConfigLocalModel, TheTestPanelQuotesTheModelsAnswerInGreen)
{
    const QString url = localModelUrl();
    ASSERT_FALSE(url.isEmpty()) << "the llm fixture's port file";
    // The fixture's limits suit its fault server; a real model on a machine busy with other tests needs the
    // limits the panel's own wait allows.
    client_ = std::make_shared<HttpDirectAIClient>(
        http_, HttpDirectAIClient::Timeouts{std::chrono::seconds(50), std::chrono::seconds(50), std::chrono::seconds(20)});
    store(AIConfig{});
    open();
    chooseProvider(AIProvider::custom);
    type(u"ai_base_url_field"_s, url);
    type(u"ai_model_field"_s, u"SmolLM2-135M-Instruct"_s);
    click(button(u"ai_test_button"_s));
    EXPECT_TRUE(screen_->isTesting());
    EXPECT_EQ(button(u"ai_test_button"_s)->text(), u"Đang kiểm tra kết nối..."_s);
    ASSERT_TRUE(test::waitUntil([this] { return !screen_->isTesting(); }, 60s));
    ASSERT_TRUE(screen_->testSuccess()) << screen_->testResult().value_or(QString()).toStdString();
    const QString prefix = u"Kết nối thành công! AI phản hồi: \""_s;
    const QString shown = child<QLabel>(u"ai_test_result"_s)->text();
    ASSERT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
    EXPECT_FALSE(shown.mid(prefix.size()).chopped(1).trimmed().isEmpty());
    EXPECT_EQ(child<QFrame>(u"ai_test_panel"_s)->property("aiRole").toString(), u"testOk"_s);
    // A test stores nothing.
    EXPECT_EQ(stored().provider, AIProvider::system);
}

} // namespace
} // namespace zv
