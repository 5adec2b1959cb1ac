#pragma once

#include <QDialog>

class QLabel;

namespace orvet {

// "О программе": program icon, name, version, maker, the maker's e-mail and web links and
// the configuration store the program works on.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kEmail = QStringLiteral("support@zoremax.example");
    static inline const QString kWeb = QStringLiteral("https://zoremax.example/orvet-4410");

    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* emailLink() const { return email_; }
    QLabel* webLink() const { return web_; }
    QLabel* storeLine() const { return store_; }
    // Names the store (as StoreLocation::shown() writes it); empty hides the line.
    void setStore(const QString& shown);
    // The address a click on the e-mail link opens.
    static QString mailUrl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "Версия 2.20", with ", сборка <git revision>" when the build knew its revision.
    static QString versionText();
    void setHovered(QLabel* link, bool hovered);

    QLabel* email_;
    QLabel* web_;
    QLabel* store_;
};

}  // namespace orvet
