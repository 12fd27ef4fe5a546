// Tests: A paste into the program's text fields keeps a text with a NUL whole, as another X client offers it.

#include "clipboardowner.h"
#include "logcapture.h"
#include "pastedtextfilter.h"
#include "qmltestview.h"
#include "xclipboardtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest/QtTest>

using host::XClipboardText;
using tavritest::ClipboardOwner;

namespace {

QByteArray controlsQml(const QByteArray &body)
{
    return "import QtQuick 2.5\n"
           "import \"qrc:/QML/qml/tavri/controls\"\n"
           + body;
}

const QString kNul = QString(QChar(0x2400));
// How long a paste waits for an owner that answers: long enough for any load
// on the machine, since what is tested is the text pasted. The program's own
// time applies to an owner that never answers, tested with a short time of
// its own below.
const int kOwnerAnswersWithinMs = 60000;

// A single-line field and a text area, each holding "<old>".
const QByteArray kFieldAndArea =
    controlsQml("Column {\n"
                "    DTextField { objectName: \"field\"; width: 300; text: \"<old>\" }\n"
                "    DTextArea { objectName: \"area\"; width: 300; height: 80; text: \"<old>\" }\n"
                "}\n");

} // namespace

class TestPastedText : public QObject
{
    Q_OBJECT

private slots:
    void readerTakesTheOwnersBytes_data();
    void readerTakesTheOwnersBytes();
    void pasteKeepsTheTextAfterANul_data();
    void pasteKeepsTheTextAfterANul();
    void middleClickPastesTheSelectionWhole_data();
    void middleClickPastesTheSelectionWhole();
    void pasteKeepsTheFieldsLengthLimit();
    void ownerThatDoesNotAnswerCostsOneWait();

private:
    // Owns the clipboard with `offer` once Qt has seen the new owner.
    std::unique_ptr<ClipboardOwner> own(const ClipboardOwner::Offer &offer);
};

std::unique_ptr<ClipboardOwner> TestPastedText::own(const ClipboardOwner::Offer &offer)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    QSignalSpy changed(clipboard, offer.primary ? &QClipboard::selectionChanged : &QClipboard::dataChanged);
    auto owner = std::make_unique<ClipboardOwner>(offer);
    if (!owner->owns()) {
        QTest::qFail("the test's client did not get the clipboard", __FILE__, __LINE__);
        return nullptr;
    }
    if (!changed.wait()) {
        QTest::qFail("Qt did not see the clipboard's new owner", __FILE__, __LINE__);
        return nullptr;
    }
    return owner;
}

void TestPastedText::readerTakesTheOwnersBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("partBytes");
    QTest::addColumn<bool>("offersUtf8");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("result");

    const QByteArray withNul("one\0two", 7);
    const QByteArray longText = QByteArray(70000, 'a') + QByteArray(1, '\0') + QByteArray(70000, 'b');
    const int read = int(XClipboardText::Result::Read);
    const int tooLong = int(XClipboardText::Result::TooLong);
    QTest::newRow("whole") << withNul << 0 << true << 100 << read;
    QTest::newRow("in parts") << longText << 4096 << true << 1000000 << read;
    QTest::newRow("whole, past the bound") << withNul << 0 << true << 6 << tooLong;
    QTest::newRow("in parts, past the bound") << longText << 4096 << true << 100000 << tooLong;
    QTest::newRow("no UTF-8 text") << withNul << 0 << false << 100 << int(XClipboardText::Result::NotOffered);
}

void TestPastedText::readerTakesTheOwnersBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, partBytes);
    QFETCH(bool, offersUtf8);
    QFETCH(int, maxBytes);
    QFETCH(int, result);
    ClipboardOwner::Offer offer;
    offer.text = text;
    offer.partBytes = partBytes;
    offer.offersUtf8 = offersUtf8;
    const auto owner = own(offer);
    QVERIFY(owner);

    const XClipboardText::Reading reading = XClipboardText::read(XClipboardText::Selection::Clipboard, 10000, maxBytes);
    QCOMPARE(int(reading.result), result);
    QCOMPARE(XClipboardText::read(XClipboardText::Selection::Primary, 10000, maxBytes).result,
             XClipboardText::Result::NotOffered);
    QCOMPARE(reading.bytes, result == int(XClipboardText::Result::Read) ? text : QByteArray());
}

void TestPastedText::pasteKeepsTheTextAfterANul_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<int>("partBytes");
    QTest::addColumn<QString>("pasted");

    QTest::newRow("one NUL") << QByteArray("one\0two", 7) << 0 << QString("one" + kNul + "two");
    QTest::newRow("NULs among letters of two bytes")
        << QByteArray("\xc3\xa4\0\0\xc3\xb6", 6) << 0 << QString(QString::fromUtf8("ä") + kNul + kNul + "ö");
    QTest::newRow("NUL only at the end, as a C string's") << QByteArray("plain\0", 6) << 0 << QString("plain");
    QTest::newRow("no NUL") << QByteArray("plain text") << 0 << QString("plain text");
    QTest::newRow("in parts") << QByteArray(QByteArray(9000, 'a') + QByteArray(1, '\0') + QByteArray(9000, 'b')) << 4096
                              << QString(QString(9000, 'a') + kNul + QString(9000, 'b'));
}

// The single-line field and the text area, each with a selection the paste
// replaces; the key the person presses.
void TestPastedText::pasteKeepsTheTextAfterANul()
{
    QFETCH(QByteArray, offered);
    QFETCH(int, partBytes);
    QFETCH(QString, pasted);
    ClipboardOwner::Offer offer;
    offer.text = offered;
    offer.partBytes = partBytes;
    const auto owner = own(offer);
    QVERIFY(owner);

    PastedTextFilter filter(nullptr, kOwnerAnswersWithinMs);
    QmlTestView view;
    QVERIFY(view.loadQml(kFieldAndArea));
    for (const char *name : {"field", "area"}) {
        QQuickItem *control = view.find(QLatin1String(name));
        QVERIFY(control);
        QVERIFY(view.click(QLatin1String(name)));
        QVERIFY(QMetaObject::invokeMethod(control, "selectAll"));
        view.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(control->property("text").toString(), pasted);
        // The paste is one step back, as Qt's own.
        view.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(control->property("text").toString(), QStringLiteral("<old>"));
    }
    QVERIFY(owner->textRequests() > 0);
    QVERIFY_NO_QML_WARNINGS(view);
}

namespace {

// The text of a single-line field with `properties` after a paste into it
// (a click and the paste key, or a middle click), or "<not loaded>".
QString pasteIntoField(const QByteArray &properties, int timeoutMs, Qt::MouseButton button = Qt::LeftButton)
{
    PastedTextFilter filter(nullptr, timeoutMs);
    QmlTestView view;
    if (!view.loadQml(controlsQml("Item { width: 300; height: 40\n"
                                  "    DTextField { objectName: \"field\"; width: 300; "
                                  + properties + " }\n}\n"))
        || !view.click(QStringLiteral("field"), button))
        return QStringLiteral("<not loaded>");
    if (button == Qt::LeftButton)
        view.key(Qt::Key_V, Qt::ControlModifier);
    return view.find(QStringLiteral("field"))->property("text").toString();
}

} // namespace

// A middle click in a field or an area pastes the primary selection where
// it is made, as Qt's own does, whole.
void TestPastedText::middleClickPastesTheSelectionWhole_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QString>("pasted");
    // Asked by the program's reader for each control, and again by Qt's
    // where Qt pastes.
    QTest::addColumn<int>("requests");
    QTest::newRow("one NUL") << QByteArray("one\0two", 7) << QString("one" + kNul + "two") << 2;
    QTest::newRow("no NUL, Qt's paste") << QByteArray("plain") << QString("plain") << 4;
}

void TestPastedText::middleClickPastesTheSelectionWhole()
{
    QFETCH(QByteArray, offered);
    QFETCH(QString, pasted);
    QFETCH(int, requests);
    ClipboardOwner::Offer offer;
    offer.text = offered;
    offer.primary = true;
    const auto owner = own(offer);
    QVERIFY(owner);

    PastedTextFilter filter(nullptr, kOwnerAnswersWithinMs);
    QmlTestView view;
    QVERIFY(view.loadQml(kFieldAndArea));
    for (const char *name : {"field", "area"}) {
        QQuickItem *control = view.find(QLatin1String(name));
        QVERIFY(control);
        // In the middle of the control, right of its one short line: at the
        // end of the text, which stays.
        view.click(control, Qt::MiddleButton);
        QCOMPARE(control->property("text").toString(), QStringLiteral("<old>") + pasted);
    }
    QCOMPARE(owner->textRequests(), requests);
    QVERIFY_NO_QML_WARNINGS(view);
}

void TestPastedText::pasteKeepsTheFieldsLengthLimit()
{
    ClipboardOwner::Offer offer;
    offer.text = QByteArray("one\0two", 7);
    const auto owner = own(offer);
    QVERIFY(owner);
    QCOMPARE(pasteIntoField("maximumLength: 5", kOwnerAnswersWithinMs), QString("one" + kNul + "t"));
}

// An owner that takes the request and never answers: the paste waits the
// reader's time once, says so, and leaves the field as it was, instead of
// waiting a second time in Qt's reader.
void TestPastedText::ownerThatDoesNotAnswerCostsOneWait()
{
    ClipboardOwner::Offer offer;
    offer.text = QByteArray("one\0two", 7);
    offer.answers = false;
    const auto owner = own(offer);
    QVERIFY(owner);

    LogCapture log;
    QCOMPARE(pasteIntoField("text: \"kept\"", 300), QStringLiteral("kept"));
    QCOMPARE(owner->textRequests(), 1);
    QCOMPARE(
        log.find(QtWarningMsg, QStringLiteral("PastedTextFilter: the clipboard's owner sent no text within 300 ms"))
            .size(),
        1);
}

QTEST_MAIN(TestPastedText)
#include "tst_pastedtext.moc"
