// Windows only. The engine keeps file names as bytes (QFile::encodeName)
// and its Windows calls turn them back into UTF-16 (QFile::decodeName, then
// the wide calls); the names it stores in an archive are those bytes too.
// Qt's 8-bit encoding there is the ANSI code page, which cannot hold most
// names (ж.txt, 日本.txt) and would store the ones it can hold in other
// bytes than Linux does. So every program that links the engine uses UTF-8
// for it, set before main: names then round-trip whatever their letters,
// and an archive holds the same bytes as one made on Linux.
#include <QTextCodec>
#include <QtGlobal>

namespace {

void useUtf8ForFileNames()
{
    if (QTextCodec *utf8 = QTextCodec::codecForName("UTF-8"))
        QTextCodec::setCodecForLocale(utf8);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(useUtf8ForFileNames)
