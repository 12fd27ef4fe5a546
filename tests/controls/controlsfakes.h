#pragma once

// The program object that the controls reach as mainApp: the hints report
// what the person did with them through trackEvent, recorded here. Held to
// TavriApplication by the standins test.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace controlstest {

class FakeMainApp : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void trackEvent(const QString &category, const QString &label, const QStringList &params)
    {
        events.append(QVariantList{category, label, params});
    }

    // Each event as its category, label and parameters, in order.
    QList<QVariantList> events;
};

} // namespace controlstest
