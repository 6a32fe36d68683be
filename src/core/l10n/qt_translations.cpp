#include "core/l10n/qt_translations.h"

#include "core/l10n/l10n_providers.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>

#include <optional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Qt's texts a user of this application meets, in Vietnamese: the standard buttons of dialogs and message
// boxes, and the file dialog with its list. Keyed by Qt's translation context and source text.
class VietnameseQtTexts final : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
        int /*n*/) const override
    {
        if (!context || !sourceText)
            return {};
        return texts().value(QByteArray(context) + '\x04' + sourceText);
    }

    bool isEmpty() const override { return false; }

private:
    static const QHash<QByteArray, QString>& texts()
    {
        static const QHash<QByteArray, QString> table = [] {
            struct Entry
            {
                const char* context;
                const char* source;
                const char* vietnamese;
            };
            static const Entry entries[] = {
                {"QPlatformTheme", "OK", "Đồng ý"},
                {"QPlatformTheme", "Save", "Lưu"},
                {"QPlatformTheme", "Save All", "Lưu tất cả"},
                {"QPlatformTheme", "Open", "Mở"},
                {"QPlatformTheme", "&Yes", "&Có"},
                {"QPlatformTheme", "Yes to &All", "Có với &tất cả"},
                {"QPlatformTheme", "&No", "&Không"},
                {"QPlatformTheme", "N&o to All", "Không với tất &cả"},
                {"QPlatformTheme", "Abort", "Hủy bỏ"},
                {"QPlatformTheme", "Retry", "Thử lại"},
                {"QPlatformTheme", "Ignore", "Bỏ qua"},
                {"QPlatformTheme", "Close", "Đóng"},
                {"QPlatformTheme", "Cancel", "Hủy"},
                {"QPlatformTheme", "Discard", "Loại bỏ"},
                {"QPlatformTheme", "Help", "Trợ giúp"},
                {"QPlatformTheme", "Apply", "Áp dụng"},
                {"QPlatformTheme", "Reset", "Đặt lại"},
                {"QPlatformTheme", "Restore Defaults", "Khôi phục mặc định"},
                {"QFileDialog", "Look in:", "Tìm trong:"},
                {"QFileDialog", "File &name:", "Tên &tệp:"},
                {"QFileDialog", "Files of type:", "Loại tệp:"},
                {"QFileDialog", "Directory:", "Thư mục:"},
                {"QFileDialog", "&Open", "&Mở"},
                {"QFileDialog", "&Save", "&Lưu"},
                {"QFileDialog", "&Choose", "&Chọn"},
                {"QFileDialog", "Open", "Mở"},
                {"QFileDialog", "Save As", "Lưu thành"},
                {"QFileDialog", "Find Directory", "Chọn thư mục"},
                {"QFileDialog", "Back", "Quay lại"},
                {"QFileDialog", "Forward", "Tiếp"},
                {"QFileDialog", "Go back", "Quay lại"},
                {"QFileDialog", "Go forward", "Đi tiếp"},
                {"QFileDialog", "Parent Directory", "Thư mục cha"},
                {"QFileDialog", "Go to the parent directory", "Đến thư mục cha"},
                {"QFileDialog", "Create New Folder", "Tạo thư mục mới"},
                {"QFileDialog", "Create a New Folder", "Tạo thư mục mới"},
                {"QFileDialog", "New Folder", "Thư mục mới"},
                {"QFileDialog", "&New Folder", "Thư mục &mới"},
                {"QFileDialog", "List View", "Dạng danh sách"},
                {"QFileDialog", "Detail View", "Dạng chi tiết"},
                {"QFileDialog", "Change to list view mode", "Xem dạng danh sách"},
                {"QFileDialog", "Change to detail view mode", "Xem dạng chi tiết"},
                {"QFileDialog", "All Files (*)", "Tất cả tệp (*)"},
                {"QFileDialog", "All files (*)", "Tất cả tệp (*)"},
                {"QFileDialog", "&Rename", "Đổi &tên"},
                {"QFileDialog", "&Delete", "&Xóa"},
                {"QFileDialog", "Show &hidden files", "Hiện tệp &ẩn"},
                {"QFileDialog", "Recent Places", "Vị trí gần đây"},
                {"QFileDialog", "My Computer", "Máy tính"},
                {"QFileDialog", "Sidebar", "Thanh bên"},
                {"QFileDialog", "Files", "Tệp"},
                {"QFileDialog", "Directories", "Thư mục"},
                {"QFileDialog", "File", "Tệp"},
                {"QFileDialog", "File Folder", "Thư mục"},
                {"QFileDialog", "Folder", "Thư mục"},
                {"QFileDialog", "%1 File", "Tệp %1"},
                {"QFileDialog", "Unknown", "Không rõ"},
                {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
                    "%1 đã tồn tại.\nBạn có muốn thay thế không?"},
                {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
                    "%1\nKhông tìm thấy tệp.\nHãy kiểm tra lại tên tệp."},
                {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
                    "%1\nKhông tìm thấy thư mục.\nHãy kiểm tra lại tên thư mục."},
                {"QFileDialog", "Are you sure you want to delete '%1'?", "Bạn có chắc muốn xóa '%1'?"},
                {"QFileDialog", "Could not delete directory.", "Không thể xóa thư mục."},
                {"QFileSystemModel", "Name", "Tên"},
                {"QFileSystemModel", "Size", "Kích thước"},
                {"QFileSystemModel", "Type", "Loại"},
                {"QFileSystemModel", "Kind", "Loại"},
                {"QFileSystemModel", "Date Modified", "Ngày sửa đổi"},
                {"QFileSystemModel", "Computer", "Máy tính"},
                {"QFileSystemModel", "My Computer", "Máy tính"},
                {"QFileSystemModel", "Invalid filename", "Tên tệp không hợp lệ"},
            };
            QHash<QByteArray, QString> byKey;
            for (const Entry& entry : entries)
                byKey.insert(QByteArray(entry.context) + '\x04' + entry.source, QString::fromUtf8(entry.vietnamese));
            return byKey;
        }();
        return table;
    }
};

// The locale whose Qt catalogue serves a language code of the application; none for English.
std::optional<QLocale> localeOf(const QString& code)
{
    if (code == u"vi"_s)
        return QLocale(QLocale::Vietnamese, QLocale::Vietnam);
    if (code == u"zh"_s)
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (code == u"km"_s)
        return QLocale(QLocale::Khmer, QLocale::Cambodia);
    return std::nullopt;
}

} // namespace

QtTranslations::QtTranslations(platform::state::ProviderContainer& container, QString directory, QObject* parent)
    : QObject(parent)
    , container_(container)
    , directory_(directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(directory))
{
    container_.listen(localeProvider, this, [this] { apply(); });
    apply();
}

QtTranslations::~QtTranslations()
{
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
}

std::unique_ptr<QTranslator> QtTranslations::translatorFor(const QString& code, const QString& directory)
{
    const std::optional<QLocale> locale = localeOf(code);
    if (!locale)
        return nullptr;
    auto catalogue = std::make_unique<QTranslator>();
    if (catalogue->load(*locale, u"qtbase"_s, u"_"_s, directory))
        return catalogue;
    if (code == u"vi"_s)
        return std::make_unique<VietnameseQtTexts>();
    return nullptr;
}

void QtTranslations::apply()
{
    const QString code = container_.read(localeProvider).value();
    if (applied_ == code)
        return;
    applied_ = code;
    std::unique_ptr<QTranslator> next = translatorFor(code, directory_);
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
    translator_ = std::move(next);
    installed_.clear();
    if (translator_ && QCoreApplication::installTranslator(translator_.get()))
        installed_ = code;
}

} // namespace zv
