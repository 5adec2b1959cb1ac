#include "core/ui/file_dialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStyle>

#include "core/held_files.h"
#include "core/message_boxes.h"
#include "core/texts.h"

namespace orvet {
namespace {

// Icons and type names from what stat() tells: the default provider asks the MIME database,
// which reads the first bytes of every file shown. The folder model asks from a thread of its
// own, so the icons are taken from the style once, here, in the window's thread.
class NameOnlyIconProvider final : public QAbstractFileIconProvider {
public:
    NameOnlyIconProvider()
        : computer_(standard(QStyle::SP_ComputerIcon)),
          desktop_(standard(QStyle::SP_DesktopIcon)),
          trash_(standard(QStyle::SP_TrashIcon)),
          network_(standard(QStyle::SP_DriveNetIcon)),
          drive_(standard(QStyle::SP_DriveHDIcon)),
          folder_(standard(QStyle::SP_DirIcon)),
          file_(standard(QStyle::SP_FileIcon)) {}

    QIcon icon(IconType type) const override {
        switch (type) {
            case Computer:
                return computer_;
            case Desktop:
                return desktop_;
            case Trashcan:
                return trash_;
            case Network:
                return network_;
            case Drive:
                return drive_;
            case Folder:
                return folder_;
            case File:
                break;
        }
        return file_;
    }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot())
            return drive_;
        return info.isDir() ? folder_ : file_;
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

    const QIcon computer_, desktop_, trash_, network_, drive_, folder_, file_;
};

// Qt's own dialog that refuses the process's held files when the user accepts one, before it
// asks whether to replace an existing file; the dialog stays open for another choice.
class FileDialog final : public QFileDialog {
public:
    FileDialog(QWidget* parent, MessageBoxes& messages, const QString& caption,
               const QString& start, const QString& filter, AcceptMode mode)
        : QFileDialog(parent, caption, start, filter), messages_(messages) {
        setOption(DontUseNativeDialog);
        setIconProvider(&icons_);
        setAcceptMode(mode);
        setFileMode(mode == AcceptOpen ? ExistingFile : AnyFile);
    }

    void accept() override {
        // What the user typed, resolved against the shown folder as the dialog itself does.
        const QString typed = typedName();
        const QString chosen = typed.isEmpty() ? QString() : directory().absoluteFilePath(typed);
        if (!chosen.isEmpty() && isHeldFile(chosen)) {
            messages_.error(heldFileRefusal(chosen), texts::kError);
            return;
        }
        QFileDialog::accept();
    }

private:
    QString typedName() const {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        return edit ? edit->text().trimmed() : QString();
    }

    NameOnlyIconProvider icons_;
    MessageBoxes& messages_;
};

QString chooseFile(QWidget* parent, MessageBoxes& messages, const QString& caption,
                   const QString& filter, const QString& start, QFileDialog::AcceptMode mode) {
    FileDialog dialog(parent, messages, caption, start, filter, mode);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        // A name the line did not show (chosen in the list and accepted by a double click) is
        // checked once more here, and the dialog is shown again.
        QString chosen = dialog.selectedFiles().constFirst();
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
