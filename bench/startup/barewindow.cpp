// A bare Qt Quick window: the yardstick for the login window's start-up in
// scripts/bench-startup. It starts as the program does in what is common to
// both (the renderer chosen the same way, the same start-up probe) and shows
// one rectangle and one line of text, the least a window draws, so the
// difference to the login window is what the login window itself costs.
//
// With --controls it is instead the least login form the program's toolkit
// makes: a QApplication (the program needs one for its tray) and Qt Quick
// Controls 1 fields, a check box and a button. The difference between the
// two is what the toolkit costs any window built on it. --controls-base makes
// the same form in Controls 1's Base style, the style the program's own
// controls derive from (--controls uses the toolkit's default, the Desktop
// style under a QApplication).

#include "rendererchoice.h"
#include "startupprobe.h"

#include <QApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>

#include <memory>

int main(int argc, char *argv[])
{
    RendererChoice::applyForProcess();
    const bool baseStyle = argc > 1 && qstrcmp(argv[1], "--controls-base") == 0;
    const bool controls = baseStyle || (argc > 1 && qstrcmp(argv[1], "--controls") == 0);
    if (baseStyle)
        qputenv("QT_QUICK_CONTROLS_STYLE", "Base");
    std::unique_ptr<QGuiApplication> app(controls ? new QApplication(argc, argv) : new QGuiApplication(argc, argv));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setTitle(QStringLiteral("Bare window"));
    auto *component = new QQmlComponent(view.engine(), &view);
    component->setData(controls ? R"(import QtQuick 2.12
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.3
Rectangle {
    width: 400; height: 300; color: "#f0f0f0"
    ColumnLayout {
        anchors.centerIn: parent
        TextField { placeholderText: "E-mail"; Layout.fillWidth: true }
        TextField { placeholderText: "Password"; echoMode: TextInput.Password; Layout.fillWidth: true }
        CheckBox { text: "Remember me" }
        Button { text: "Sign In"; Layout.fillWidth: true }
    }
})"
                                : R"(import QtQuick 2.12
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
    return app->exec();
}
