// A program that leaks one object of ours and ends, for the test of the leak
// check (tst_leakcheck.cpp): "main" leaks it in a function that main calls,
// "imageprovider" in an image provider that Qt Quick calls as a window's
// picture loads, the way Qt's own kept pictures are allocated.

#include <QGuiApplication>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickImageProvider>

#include <cstdio>

namespace {

// Where each leaked object is kept until it is dropped, so that nothing
// else holds it.
QObject *volatile kept = nullptr;

void leakedInMain()
{
    kept = new QObject;
    kept = nullptr;
}

class LeakingImageProvider : public QQuickImageProvider
{
public:
    LeakingImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString &, QSize *size, const QSize &) override
    {
        kept = new QObject;
        kept = nullptr;
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    if (mode == QLatin1String("main")) {
        leakedInMain();
        return 0;
    }
    if (mode != QLatin1String("imageprovider")) {
        std::fprintf(stderr, "usage: leakcheckchild main|imageprovider\n");
        return 2;
    }
    QQmlApplicationEngine engine;
    engine.addImageProvider(QStringLiteral("leaking"), new LeakingImageProvider);
    engine.loadData("import QtQuick 2.12\n"
                    "import QtQuick.Window 2.12\n"
                    "Window {\n"
                    "    visible: true\n"
                    "    Image {\n"
                    "        source: \"image://leaking/picture\"\n"
                    "        onStatusChanged: if (status !== Image.Loading) Qt.exit(status === Image.Ready ? 0 : 3)\n"
                    "    }\n"
                    "}\n");
    if (engine.rootObjects().isEmpty())
        return 4;
    return app.exec();
}
