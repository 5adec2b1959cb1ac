/*
 * Shows the progress of a bulk channel command in a borderless dialog that holds one bar. start
 * resets the bar to a new maximum and shows the window over its owner, and step adds one.
 * moduleDone runs pending events except user input, so the window repaints while the command keeps
 * the event loop busy.
 */
#include "editing/ui/bulk_progress_window.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QVBoxLayout>

namespace orvet {

BulkProgressWindow::BulkProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), progressBar(new QProgressBar) {
    setObjectName(QStringLiteral("m_Progress"));
    setWindowTitle(QStringLiteral("Добавление каналов УСО"));
    progressBar->setObjectName(QStringLiteral("m_ProgBar"));
    progressBar->setMinimum(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(progressBar);
    setFixedSize(320, progressBar->sizeHint().height() + 16);
}

void BulkProgressWindow::start(int maximum) {
    progressBar->setMaximum(maximum);
    progressBar->setValue(0);
    // Only the start that shows the window centres it on the owner's geometry; later starts keep
    // the window where it is.
    if (!isVisible()) {
        if (QWidget* owner = parentWidget())
            move(owner->geometry().center() - rect().center());
        show();
    }
    // The bar is painted at once, because no events run until the first moduleDone.
    repaint();
}

void BulkProgressWindow::step() {
    progressBar->setValue(progressBar->value() + 1);
}

void BulkProgressWindow::moduleDone() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orvet
