// The contact rows (phone, e-mail, address) and the multi-value editor on real widgets: the wide and narrow phone
// row, trimmed values, copying, launches recorded by the URL launcher, the editor's numbering and removal, and
// the group model's stored text; screenshots of the rows at 364 and 365 px and of the editor in both themes.
#include "shared/widgets/contact_field_rows.h"
#include "shared/widgets/multi_value_field_editor.h"
#include "shared/widgets/snack_bar_overlay.h"

#include "tests/shared/widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

QString rowsScreenshotDir()
{
    const QString dir = qEnvironmentVariable("ZV_TEST_STATE") + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
}

QAbstractButton* button(QWidget* row, const QString& name)
{
    return row->findChild<QAbstractButton*>(name);
}

bool shownIn(QWidget* row, const QString& name)
{
    QAbstractButton* found = button(row, name);
    return found && found->isVisibleTo(row);
}

void settleRows()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

struct PhoneWidthCase
{
    int width;
    bool wide;
};

class ContactPhoneRowWidth : public ::testing::TestWithParam<PhoneWidthCase>
{
};

// From 365 px the call and WhatsApp actions are labelled badges; narrower, a round call button and "WA".
TEST_P(ContactPhoneRowWidth, ShowsBadgesFrom365Pixels)
{
    ContactPhoneItemWidget row(u"0901234567"_s);
    row.resize(GetParam().width, 48);
    row.show();
    settleRows();
    EXPECT_EQ(row.isWide(), GetParam().wide);
    EXPECT_EQ(shownIn(&row, u"contact_phone_call_badge"_s), GetParam().wide);
    EXPECT_EQ(shownIn(&row, u"contact_phone_whatsapp"_s), GetParam().wide);
    EXPECT_EQ(shownIn(&row, u"contact_phone_call_button"_s), !GetParam().wide);
    EXPECT_EQ(shownIn(&row, u"contact_phone_whatsapp_short"_s), !GetParam().wide);
    EXPECT_TRUE(shownIn(&row, u"contact_phone_quenta"_s));
    EXPECT_TRUE(shownIn(&row, u"contact_phone_sms"_s));
    EXPECT_TRUE(shownIn(&row, u"contact_phone_copy"_s));
}

INSTANTIATE_TEST_SUITE_P(Table, ContactPhoneRowWidth,
                         ::testing::Values(PhoneWidthCase{364, false}, PhoneWidthCase{365, true},
                                           PhoneWidthCase{300, false}, PhoneWidthCase{480, true}));

TEST(ContactRows, ShowAndCopyTheTrimmedValueWithItsConfirmation)
{
    test::InstalledServices services;
    QWidget page;
    page.resize(480, 300);
    auto* column = new QVBoxLayout(&page);
    auto* phone = new ContactPhoneItemWidget(u"  0901 234 567  "_s, u"Di động"_s, &page);
    auto* email = new ContactEmailItemWidget(u" lan@vanu.example "_s, {}, &page);
    auto* address = new ContactAddressItemWidget(u" 12 Lê Lợi, Quận 1, TP.HCM "_s, {}, &page);
    column->addWidget(phone);
    column->addWidget(email);
    column->addWidget(address);
    page.show();
    settleRows();
    EXPECT_EQ(phone->value(), u"0901 234 567"_s);
    EXPECT_EQ(phone->findChild<QLabel*>(u"contact_row_value"_s)->text(), u"0901 234 567"_s);
    EXPECT_EQ(phone->findChild<QLabel*>(u"contact_row_value"_s)->textFormat(), Qt::PlainText);

    struct CopyCase
    {
        QAbstractButton* copy;
        QString clipboard;
        QString snack;
    };
    const std::vector<CopyCase> cases{
        {button(phone, u"contact_phone_copy"_s), u"0901 234 567"_s, u"Đã sao chép số điện thoại: 0901 234 567"_s},
        {button(email, u"contact_value_copy"_s), u"lan@vanu.example"_s, u"Đã sao chép Email: lan@vanu.example"_s},
        {button(address, u"contact_value_copy"_s), u"12 Lê Lợi, Quận 1, TP.HCM"_s,
         u"Đã sao chép địa chỉ: 12 Lê Lợi, Quận 1, TP.HCM"_s},
    };
    for (const CopyCase& copyCase : cases) {
        ASSERT_NE(copyCase.copy, nullptr);
        copyCase.copy->click();
        settleRows();
        EXPECT_EQ(QApplication::clipboard()->text(), copyCase.clipboard);
        const SnackBarOverlay* overlay = SnackBarOverlay::current(&page);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->text(), copyCase.snack);
    }
}

TEST(ContactRows, CopyingABlankValueTouchesNeitherClipboardNorSnackBar)
{
    QWidget page;
    page.resize(400, 200);
    page.show();
    QApplication::clipboard()->setText(u"before"_s);
    copyContactValue(&page, u"   "_s, u"Đã sao chép: "_s);
    settleRows();
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
    EXPECT_EQ(SnackBarOverlay::current(&page), nullptr);
}

TEST(ContactRows, APhoneWithoutDigitsKeepsEveryButtonAndStillCopies)
{
    test::InstalledServices services;
    QWidget page;
    page.resize(480, 80);
    auto* row = new ContactPhoneItemWidget(u"không có số"_s, {}, &page);
    row->resize(480, 48);
    page.show();
    settleRows();
    for (const QString& name : {u"contact_phone_call_badge"_s, u"contact_phone_quenta"_s, u"contact_phone_whatsapp"_s,
                                u"contact_phone_sms"_s, u"contact_phone_copy"_s})
        EXPECT_TRUE(shownIn(row, name)) << name.toStdString();
    for (const QString& name : {u"contact_phone_call_badge"_s, u"contact_phone_quenta"_s, u"contact_phone_whatsapp"_s,
                                u"contact_phone_sms"_s})
        button(row, name)->click();
    settleRows();
    EXPECT_TRUE(services.launcher->launched.isEmpty());
    button(row, u"contact_phone_copy"_s)->click();
    EXPECT_EQ(QApplication::clipboard()->text(), u"không có số"_s);
}

TEST(ContactRows, EachActionHandsItsLinkToTheLauncher)
{
    test::InstalledServices services;
    QWidget page;
    page.resize(480, 300);
    auto* column = new QVBoxLayout(&page);
    auto* phone = new ContactPhoneItemWidget(u" 090 123 4567 "_s, {}, &page);
    auto* email = new ContactEmailItemWidget(u"lan@vanu.example"_s, {}, &page);
    auto* address = new ContactAddressItemWidget(u"12 Lê Lợi"_s, {}, &page);
    column->addWidget(phone);
    column->addWidget(email);
    column->addWidget(address);
    page.show();
    settleRows();
    phone->resize(480, 48);
    settleRows();
    for (const QString& name : {u"contact_phone_call_badge"_s, u"contact_phone_quenta"_s, u"contact_phone_whatsapp"_s,
                                u"contact_phone_sms"_s})
        button(phone, name)->click();
    button(email, u"contact_value_action"_s)->click();
    button(address, u"contact_value_action"_s)->click();
    settleRows();
    QStringList schemes;
    for (const QUrl& url : services.launcher->launched)
        schemes << url.scheme();
    ASSERT_GE(services.launcher->launched.size(), 6);
    EXPECT_EQ(services.launcher->launched.first(), QUrl(u"tel:0901234567"_s));
    EXPECT_TRUE(schemes.contains(u"sms"_s));
    EXPECT_TRUE(schemes.contains(u"mailto"_s));
    EXPECT_TRUE(services.launcher->launched.contains(QUrl(u"mailto:lan@vanu.example"_s)));
    bool whatsApp = false;
    bool quenta = false;
    bool map = false;
    for (const QUrl& url : services.launcher->launched) {
        whatsApp = whatsApp || (url.scheme() == u"https"_s && url.path() == u"/84901234567"_s);
        quenta = quenta || (url.scheme() == u"https"_s && url.path() == u"/0901234567"_s);
        map = map || url.path() == u"/maps/search/"_s;
    }
    EXPECT_TRUE(whatsApp);
    EXPECT_TRUE(quenta);
    EXPECT_TRUE(map);
}

TEST(ContactRows, ScreenshotsAtBothWidthsInBothThemes)
{
    for (const bool dark : {false, true}) {
        QWidget page;
        page.setPalette(dark ? test::darkPalette() : test::lightPalette());
        page.setAutoFillBackground(true);
        page.resize(420, 330);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(16, 16, 16, 16);
        auto* narrow = new ContactPhoneItemWidget(u"0901 234 567"_s, u"Di động"_s, &page);
        narrow->setFixedWidth(364);
        auto* wide = new ContactPhoneItemWidget(u"+84 912 000 111"_s, {}, &page);
        wide->setFixedWidth(365);
        column->addWidget(narrow);
        column->addWidget(wide);
        column->addWidget(new ContactEmailItemWidget(u"lan.nguyen@vanu.example"_s, {}, &page));
        column->addWidget(new ContactAddressItemWidget(u"Tầng 5, 12 Lê Lợi, Phường Bến Nghé, Quận 1, TP. Hồ Chí Minh"_s, {}, &page));
        column->addStretch(1);
        page.show();
        settleRows();
        EXPECT_FALSE(narrow->isWide());
        EXPECT_TRUE(wide->isWide());
        EXPECT_TRUE(page.grab().save(rowsScreenshotDir() + (dark ? u"/contact_rows_dark.png"_s : u"/contact_rows_light.png"_s)));
    }
}

TEST(MultiValueInputGroup, StartsWithOneRowPerValueAndNeverNone)
{
    const MultiValueInputGroup empty({}, false);
    EXPECT_EQ(empty.rowCount(), 1);
    EXPECT_EQ(empty.joinedValue(), QString());
    EXPECT_FALSE(empty.hasAnyNonEmpty());
    const MultiValueInputGroup two({u"a@x.vn"_s, u"b@x.vn"_s}, false);
    EXPECT_EQ(two.rowCount(), 2);
}

struct JoinCase
{
    const char* name;
    QStringList rows;
    bool isAddress;
    bool isPhone;
    const char* joined;
};

class MultiValueJoin : public ::testing::TestWithParam<JoinCase>
{
};

TEST_P(MultiValueJoin, MergesTheRowsInTheStoredFormat)
{
    const MultiValueInputGroup group(GetParam().rows, GetParam().isAddress, GetParam().isPhone);
    EXPECT_EQ(group.joinedValue(), QString::fromUtf8(GetParam().joined));
}

INSTANTIATE_TEST_SUITE_P(Table, MultiValueJoin, ::testing::Values(
    JoinCase{"phones_same_number", {u"0901234567"_s, u""_s, u"+84 901 234 567"_s}, false, true, "0901234567"},
    JoinCase{"emails_in_one_row", {u"a@x.vn; b@x.vn"_s}, false, false, "a@x.vn, b@x.vn"},
    JoinCase{"emails_case_repeat", {u"A@x.vn"_s, u" a@x.vn "_s}, false, false, "A@x.vn"},
    JoinCase{"addresses_keep_commas", {u"12 Lê Lợi, Q1"_s, u"  "_s, u"5 Hai Bà Trưng"_s}, true, false,
             "12 Lê Lợi, Q1; 5 Hai Bà Trưng"},
    JoinCase{"address_wins_over_phone", {u"12 Lê Lợi, Q1"_s}, true, true, "12 Lê Lợi, Q1"},
    JoinCase{"blank_rows", {u" "_s, u""_s}, false, true, ""}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

TEST(MultiValueInputGroup, PopulatesOnlyWhenEveryRowIsBlank)
{
    MultiValueInputGroup blank({u"   "_s}, false, true);
    blank.populateIfEmpty(u"0901234567, 0912000111"_s);
    EXPECT_EQ(blank.rowCount(), 2);
    EXPECT_EQ(blank.rowText(1), u"0912000111"_s);

    MultiValueInputGroup typed({u""_s, u"0987"_s}, false, true);
    typed.populateIfEmpty(u"0901234567"_s);
    EXPECT_EQ(typed.rowCount(), 2);
    EXPECT_EQ(typed.rowText(1), u"0987"_s);

    MultiValueInputGroup untouched({}, true);
    untouched.populateIfEmpty(std::nullopt);
    untouched.populateIfEmpty(u" ; | "_s);
    EXPECT_EQ(untouched.rowCount(), 1);
    EXPECT_EQ(untouched.rowText(0), QString());
}

TEST(MultiValueInputGroup, RemovingTheOnlyRowClearsItAndKeepsIt)
{
    MultiValueInputGroup group({u"a@x.vn"_s}, false);
    group.removeRowAt(0);
    EXPECT_EQ(group.rowCount(), 1);
    EXPECT_EQ(group.rowText(0), QString());
    group.addRow();
    group.setRowText(1, u"b@x.vn"_s);
    group.removeRowAt(0);
    EXPECT_EQ(group.rowCount(), 1);
    EXPECT_EQ(group.rowText(0), u"b@x.vn"_s);
}

TEST(MultiValueFieldEditor, NumbersTheFieldsAndOffersRemovalFromTwoRows)
{
    MultiValueInputGroup group({}, false, true);
    int changes = 0;
    QWidget page;
    page.resize(420, 400);
    auto* column = new QVBoxLayout(&page);
    auto* editor = new MultiValueFieldEditor(&group,
        {.title = u"Số điện thoại"_s, .label = u"Số điện thoại"_s, .hint = u"VD: 0901 234 567"_s,
         .addLabel = u"Thêm số"_s, .iconLigature = u"phone"_s, .color = ContactActionColors::phone(),
         .onChanged = [&changes] { ++changes; }, .keyboardType = Qt::ImhDialableCharactersOnly, .maxLines = 1,
         .footnote = u"Số đầu tiên là số chính."_s},
        &page);
    column->addWidget(editor);
    page.show();
    settleRows();
    const auto labels = [editor] {
        QStringList texts;
        for (QLabel* label : editor->findChildren<QLabel*>(u"multi_value_label"_s))
            texts << label->text();
        return texts;
    };
    const auto removes = [editor] { return editor->findChildren<QAbstractButton*>(u"multi_value_remove"_s).size(); };
    EXPECT_EQ(labels(), QStringList{u"Số điện thoại"_s});
    EXPECT_EQ(removes(), 0);

    editor->findChild<QAbstractButton*>(u"multi_value_add"_s)->click();
    settleRows();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(labels(), (QStringList{u"Số điện thoại 1"_s, u"Số điện thoại 2"_s}));
    EXPECT_EQ(removes(), 2);
    auto edits = editor->findChildren<QLineEdit*>(u"multi_value_input"_s);
    ASSERT_EQ(edits.size(), 2);
    QTest::keyClicks(edits.at(1), u"0912000111"_s);
    EXPECT_EQ(group.rowText(1), u"0912000111"_s);
    EXPECT_EQ(changes, 1) << "typing does not ask the host to redraw";

    editor->findChildren<QAbstractButton*>(u"multi_value_remove"_s).first()->click();
    settleRows();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(labels(), QStringList{u"Số điện thoại"_s});
    EXPECT_EQ(removes(), 0);
    EXPECT_EQ(group.joinedValue(), u"0912000111"_s);
}

TEST(MultiValueFieldEditor, ScreenshotsInBothThemes)
{
    for (const bool dark : {false, true}) {
        MultiValueInputGroup phones({u"0901 234 567"_s, u"+84 912 000 111"_s}, false, true);
        MultiValueInputGroup addresses({u"12 Lê Lợi, Quận 1, TP.HCM"_s}, true);
        QWidget page;
        page.setPalette(dark ? test::darkPalette() : test::lightPalette());
        page.setAutoFillBackground(true);
        page.resize(460, 420);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(18);
        column->addWidget(new MultiValueFieldEditor(&phones,
            {.title = u"Số điện thoại liên hệ"_s, .label = u"Số điện thoại"_s, .hint = u"VD: 0901 234 567"_s,
             .addLabel = u"Thêm số"_s, .iconLigature = u"phone"_s, .color = ContactActionColors::phone()},
            &page));
        column->addWidget(new MultiValueFieldEditor(&addresses,
            {.title = u"Địa chỉ / Nơi làm việc"_s, .label = u"Địa chỉ"_s, .hint = u"Số nhà, đường, phường, quận"_s,
             .addLabel = u"Thêm địa chỉ"_s, .iconLigature = u"location_on"_s, .color = ContactActionColors::address(),
             .maxLines = 2, .footnote = u"Mỗi địa chỉ một dòng."_s},
            &page));
        column->addStretch(1);
        page.show();
        settleRows();
        EXPECT_TRUE(page.grab().save(rowsScreenshotDir()
            + (dark ? u"/multi_value_editor_dark.png"_s : u"/multi_value_editor_light.png"_s)));
    }
}
