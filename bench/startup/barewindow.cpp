// A bare Qt Quick window: the yardstick for the login window's start-up in
// scripts/bench-startup. It starts as the program does in what is common to
// both (the renderer chosen the same way, the same start-up probe) and shows
// one rectangle and one line of text, the least a window draws, so the
// difference to the login window is what the login window itself costs.

#include "rendererchoice.h"
#include "startupprobe.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>

int main(int argc, char *argv[])
{
    RendererChoice::applyForProcess();
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setTitle(QStringLiteral("Bare window"));
    auto *component = new QQmlComponent(view.engine(), &view);
    component->setData(R"(import QtQuick 2.12
Rectangle {
    width: 400; height: 300; color: "#202428"
    Text { anchors.centerIn: parent; text: "Bare window"; color: "white"; font.pixelSize: 20 }
})",
                       QUrl(QStringLiteral("bare.qml")));
    QObject *root = component->create();
    if (!root) {
        qCritical().noquote() << component->errorString();
        return 1;
    }
    view.setContent(component->url(), component, root);
    StartupProbe::watch(&view);
    view.show();
    return app.exec();
}
