#pragma once

#include <QString>

namespace orvet {

// What the program's logic has to tell the user, as a value: the logic hands it to whoever
// shows it (a window in a message box, the command line as a printed line) and shows
// nothing itself.
struct Notice {
    enum class Kind { Error, Warning, Information };

    Kind kind = Kind::Information;
    QString text;
    QString caption;  // the box's caption; empty: the program's name

    static Notice error(const QString& text, const QString& caption) {
        return {Kind::Error, text, caption};
    }
    static Notice warning(const QString& text, const QString& caption) {
        return {Kind::Warning, text, caption};
    }
    static Notice information(const QString& text, const QString& caption = {}) {
        return {Kind::Information, text, caption};
    }

    bool operator==(const Notice&) const = default;
};

}  // namespace orvet
