// Windows only. The engine keeps file names as bytes (QFile::encodeName)
// and its Windows calls turn them back into UTF-16 (QFile::decodeName, then
// the wide calls); the names it stores in an archive are those bytes too.
// Qt's 8-bit encoding there is the ANSI code page, which cannot hold most
// names (ж.txt, 日本.txt) and would store the ones it can hold in other
// bytes than Linux does. So every program that links the engine uses UTF-8
// for it, set before main: names then round-trip whatever their letters,
// and an archive holds the same bytes as one made on Linux.
//
// Qt's own UTF-8 codec drops a byte-order mark at the start of what it
// decodes, which would make "\uFEFFa.txt" the file "a.txt": this one keeps
// every character, as the bytes of a name on Linux are kept.
#include <QTextCodec>
#include <QtGlobal>

namespace {

class FileNameCodec : public QTextCodec {
public:
    explicit FileNameCodec(QTextCodec *utf8) : m_utf8(utf8) {}
    QByteArray name() const override { return QByteArrayLiteral("Korvo-UTF-8-File-Names"); }
    int mibEnum() const override { return -4106; } // no IANA number: never found for UTF-8's

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        ConverterState own(IgnoreHeader);
        ConverterState *s = state ? state : &own;
        s->flags |= IgnoreHeader;
        return m_utf8->toUnicode(in, length, s);
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        ConverterState own(IgnoreHeader);
        ConverterState *s = state ? state : &own;
        s->flags |= IgnoreHeader;
        return m_utf8->fromUnicode(in, length, s);
    }

private:
    QTextCodec *m_utf8;
};

void useUtf8ForFileNames()
{
    if (QTextCodec *utf8 = QTextCodec::codecForName("UTF-8"))
        QTextCodec::setCodecForLocale(new FileNameCodec(utf8)); // Qt deletes its codecs at exit
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(useUtf8ForFileNames)
