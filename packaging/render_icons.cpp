// orvet-render-icons FOLDER SIZE...: writes the program icon as FOLDER/NxN/apps/orvet-config.png
// for each SIZE, the hicolor theme's layout. Run by the build; the icons it writes are
// installed for the desktop's menu.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <cstdio>

#include "editing/ui/icons.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("usage: orvet-render-icons FOLDER SIZE...\n", stderr);
        return 2;
    }
    for (const QString& written : args.mid(1)) {
        bool ok = false;
        const int size = written.toInt(&ok);
        if (!ok || size < 16 || size > 1024) {
            std::fprintf(stderr, "orvet-render-icons: '%s' is not a size from 16 to 1024\n",
                         qPrintable(written));
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[0]).arg(size);
        const QString file = folder + QStringLiteral("/orvet-config.png");
        if (!QDir().mkpath(folder) || !orvet::programImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "orvet-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
