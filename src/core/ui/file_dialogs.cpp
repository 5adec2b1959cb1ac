#include "core/ui/file_dialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>

#include "core/held_files.h"
#include "core/message_boxes.h"
#include "core/texts.h"

namespace orvet {
namespace {

// Icons and type names from what stat() tells: the default provider asks the MIME database,
// which reads the first bytes of every file shown.
class NameOnlyIconProvider final : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override {
        switch (type) {
            case Computer:
                return standard(QStyle::SP_ComputerIcon);
            case Desktop:
                return standard(QStyle::SP_DesktopIcon);
            case Trashcan:
                return standard(QStyle::SP_TrashIcon);
            case Network:
                return standard(QStyle::SP_DriveNetIcon);
            case Drive:
                return standard(QStyle::SP_DriveHDIcon);
            case Folder:
                return standard(QStyle::SP_DirIcon);
            case File:
                break;
        }
        return standard(QStyle::SP_FileIcon);
    }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot())
            return standard(QStyle::SP_DriveHDIcon);
        return standard(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir())
            return QStringLiteral("Папка");
        if (info.suffix().isEmpty())
            return QStringLiteral("Файл");
        return QStringLiteral("Файл %1").arg(info.suffix());
    }

private:
    static QIcon standard(QStyle::StandardPixmap pixmap) {
        return QApplication::style()->standardIcon(pixmap);
    }
};

QString chooseFile(QWidget* parent, MessageBoxes& messages, const QString& caption,
                   const QString& filter, const QString& start, QFileDialog::AcceptMode mode) {
    static NameOnlyIconProvider icons;
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString chosen = dialog.selectedFiles().constFirst();
        if (!isHeldFile(chosen))
            return chosen;
        messages.error(heldFileRefusal(chosen), texts::kError);
    }
}

}  // namespace

QString chooseFileToOpen(QWidget* parent, MessageBoxes& messages, const QString& caption,
                         const QString& filter, const QString& folder) {
    return chooseFile(parent, messages, caption, filter, folder, QFileDialog::AcceptOpen);
}

QString chooseFileToSave(QWidget* parent, MessageBoxes& messages, const QString& caption,
                         const QString& filter, const QString& suggested) {
    return chooseFile(parent, messages, caption, filter, suggested, QFileDialog::AcceptSave);
}

}  // namespace orvet
