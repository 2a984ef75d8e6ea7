// Entry names as text: valid UTF-8 as UTF-8, anything else byte by byte as
// Windows-1252, so that distinct names stay distinct.
#include "format/entrynametext.h"

#include <QtTest>

// Rows of raw bytes are checked for UTF-8 validity and for the text they become, then two invalid
// names are compared with each other.
class TestEntryNameText : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void invalidNamesStayDistinct();
};

void TestEntryNameText::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    QTest::addRow("ascii") << QByteArray("meshes/a.nif") << QStringLiteral("meshes/a.nif") << true;
    QTest::addRow("utf-8 e acute") << QByteArray("caf\xC3\xA9.txt") << QStringLiteral("caf\u00E9.txt") << true;
    QTest::addRow("utf-8 four bytes") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80") << true;
    // E9 would need continuation bytes and "." is none, so the name is read as Windows-1252. The
    // text equals that of the UTF-8 row; the utf8 column differs.
    QTest::addRow("latin-1 e acute") << QByteArray("caf\xE9.txt") << QStringLiteral("caf\u00E9.txt") << false;
    QTest::addRow("windows-1252 euro and quotes")
        << QByteArray("\x80\x93\x94") << QStringLiteral("\u20AC\u201C\u201D") << false;
    QTest::addRow("undefined 1252 byte keeps its control")
        << QByteArray("a\x81") << QStringLiteral("a\u0081") << false;
    QTest::addRow("cut utf-8 sequence") << QByteArray("a\xC3") << QStringLiteral("a\u00C3") << false;
    // C0 AF is an overlong form of "/". Accepting it would put a path separator into the name.
    QTest::addRow("overlong slash") << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF") << false;
    // These bytes would encode U+D800, which UTF-8 forbids. Byte by byte, 80 becomes the euro
    // sign.
    QTest::addRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("\u00ED\u00A0\u20AC") << false;
    QTest::addRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                    << QStringLiteral("\u00F4\u0090\u20AC\u20AC") << false;
    // The literal is split because "a" is a hex digit and would otherwise join the \xBF escape.
    QTest::addRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF" "a.txt") << QStringLiteral("\uFEFFa.txt")
                                          << true;
    QTest::addRow("empty") << QByteArray() << QString() << true;
}

void TestEntryNameText::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    QCOMPARE(isValidUtf8(bytes.constData(), bytes.size()), utf8);
    QCOMPARE(entryNameText(bytes.constData(), bytes.size()), text);
    // This overload stops at the first zero byte, so it suits rows without one inside.
    QCOMPARE(entryNameText(bytes.constData()), text); // zero-terminated
}

void TestEntryNameText::invalidNamesStayDistinct()
{
    // Two names that UTF-8 decoding would both turn into "U+FFFD.txt".
    const QString a = entryNameText("\xE9.txt");
    // The names differ in one byte, E9 against E8, and a null pointer gives empty text.
    const QString b = entryNameText("\xE8.txt");
    QVERIFY(a != b);
    QCOMPARE(a, QStringLiteral("\u00E9.txt"));
    QCOMPARE(entryNameText(nullptr), QString());
}

QTEST_APPLESS_MAIN(TestEntryNameText)
#include "test_entrynametext.moc"
