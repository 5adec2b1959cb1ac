#pragma once

#include <QString>

class QWidget;

namespace orvet {

class MessageBoxes;

// The program's file dialogs. They are Qt's own dialogs, not the desktop's, with a folder
// view that looks at names and stat() only: a desktop dialog or Qt's default icons open the
// files of the folder to learn their type, and closing such a descriptor of the store file
// drops the process's locks on it (see held_files.h). A file the process holds open (the
// store and its companions) is refused with a message and the dialog stays open.
// Both return the chosen file's path, or an empty string when the user called the dialog off.

// `folder` is where the dialog starts (empty: the working folder); `filter` as
// QFileDialog takes it ("Файлы CSV (*.csv);;Все файлы (*)").
QString chooseFileToOpen(QWidget* parent, MessageBoxes& messages, const QString& caption,
                         const QString& filter, const QString& folder = {});
// `suggested` is the file name (or path) the dialog offers; an existing file is replaced only
// when the user confirms it.
QString chooseFileToSave(QWidget* parent, MessageBoxes& messages, const QString& caption,
                         const QString& filter, const QString& suggested = {});

}  // namespace orvet
