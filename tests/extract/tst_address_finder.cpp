#include <QStringList>
#include <QTest>

#include "extract/address_finder.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct Found
{
    QStringList addresses;
    QList<qsizetype> offsets;
};

Found findIn(const QByteArray &text)
{
    Found result;
    AddressFinder finder;
    finder.find(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                [&result](std::string_view address, std::size_t offset) {
                    result.addresses.append(
                        QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
                    result.offsets.append(static_cast<qsizetype>(offset));
                });
    return result;
}

} // namespace

class TestAddressFinder : public QObject
{
    Q_OBJECT

private slots:
    void wrappers_data();
    void wrappers();
    void notAddresses_data();
    void notAddresses();
    void domains_data();
    void domains();
    void localParts_data();
    void localParts();
    void offsets();
    void oneFinderManyTexts();
};

void TestAddressFinder::wrappers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("addresses");

    const QStringList ab{u"a@b.fr"_s};
    QTest::newRow("bare") << "a@b.fr"_ba << ab;
    QTest::newRow("angle brackets and semicolon") << "<a@b.fr>;"_ba << ab;
    QTest::newRow("parentheses and full stop") << "(a@b.fr)."_ba << ab;
    QTest::newRow("key= and angle brackets") << "to=<a@b.fr>,"_ba << ab;
    QTest::newRow("query parameter") << "https://x.fr/?email=a@b.fr&x=1"_ba << ab;
    QTest::newRow("mailto and its query") << "mailto:a@b.fr?subject=Bonjour%20toi"_ba << ab;
    QTest::newRow("vCard property") << "EMAIL;TYPE=WORK:a@b.fr"_ba << ab;
    QTest::newRow("data attribute") << "<a data-email=\"a@b.fr\">"_ba << ab;
    QTest::newRow("Markdown link") << "[Marie Curie](mailto:a@b.fr)"_ba << ab;
    QTest::newRow("single quotes") << "VALUES ('Jean','a@b.fr')"_ba << ab;
    QTest::newRow("end of sentence") << "Écrivez à a@b.fr."_ba << ab;
    QTest::newRow("French quotes") << "« a@b.fr »"_ba << ab;
    QTest::newRow("no-break space and guillemets") << "«\u00a0a@b.fr\u00a0»"_ba << ab;
    QTest::newRow("typographic quotes") << "“a@b.fr”"_ba << ab;
    QTest::newRow("ellipsis before") << "voir...a@b.fr"_ba << ab;
    QTest::newRow("colon after, then a blank") << "a@b.fr: écrit"_ba << ab;
    QTest::newRow("dash after") << "a@b.fr--"_ba << ab;
    QTest::newRow("percent-escaped dot in mailto")
        << "mailto:jean%2Edupont@x.fr"_ba << QStringList{u"jean.dupont@x.fr"_s};
    QTest::newRow("percent-escaped name and brackets in mailto")
        << "mailto:%22Jean%22%20%3Cjean@x.fr%3E"_ba << QStringList{u"jean@x.fr"_s};
    QTest::newRow("comma-separated") << "a@b.fr,c@d.fr"_ba << QStringList{u"a@b.fr"_s, u"c@d.fr"_s};
    QTest::newRow("JSON string") << "{\"email\":\"a@b.fr\"}"_ba << ab;
    QTest::newRow("URL path before") << "https://x.fr/contact/a@b.fr"_ba << ab;
    QTest::newRow("mailto with slashes") << "<a href=\"mailto://a@b.fr\">"_ba << ab;
    QTest::newRow("scheme ending like cid") << "acid:a@b.fr"_ba << ab;
    QTest::newRow("folded headers, each judged by its name")
        << "To: a@b.fr,\n  a@b.fr,\n\ta@b.fr\nReferences: <m@b.fr>\n <n@b.fr>\n <o@b.fr>\n"
           "Cc: a@b.fr"_ba
        << QStringList{u"a@b.fr"_s, u"a@b.fr"_s, u"a@b.fr"_s, u"a@b.fr"_s};
    QTest::newRow("log key=") << "postfix: from=<a@b.fr>, size=1234"_ba << ab;
    QTest::newRow("quoted-printable escapes around")
        << "href=3D\"mailto:a@b.fr\" =3Ca@b.fr=3E"_ba << QStringList{u"a@b.fr"_s, u"a@b.fr"_s};
    QTest::newRow("JSON escapes before")
        << "\"Contact:\\na@b.fr \\u003ca@b.fr\\u003e\""_ba << QStringList{u"a@b.fr"_s, u"a@b.fr"_s};
    QTest::newRow("emphasis before a dot leaves no leading dot")
        << "voir _.n.ft@exemple.fr_"_ba << QStringList{u"n.ft@exemple.fr"_s};
    QTest::newRow("Markdown emphasis")
        << "**a@b.fr** et _a@b.fr_"_ba << QStringList{u"a@b.fr"_s, u"a@b.fr"_s};
    QTest::newRow("underscore leading the local part") << "_a@b.fr"_ba << QStringList{u"_a@b.fr"_s};
}

void TestAddressFinder::wrappers()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, addresses);
    QCOMPARE(findIn(text).addresses, addresses);
}

void TestAddressFinder::notAddresses_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("Message-ID header") << "Message-ID: <1234.abc@mail.exemple.fr>"_ba;
    QTest::newRow("header name in any case") << "message-id: <1234.abc@mail.exemple.fr>"_ba;
    QTest::newRow("Content-ID header") << "Content-ID: <part1.abc@exemple.fr>"_ba;
    QTest::newRow("In-Reply-To header") << "In-Reply-To: <x1@exemple.fr>"_ba;
    QTest::newRow("folded References header")
        << "References: <x1@exemple.fr>\n <x2@exemple.fr>\n\t<x3@exemple.fr>"_ba;
    QTest::newRow("cid URL") << "<img src=\"cid:part1.x@exemple.fr\">"_ba;
    QTest::newRow("cid URL in upper case") << "[CID:part1.x@exemple.fr]"_ba;
    QTest::newRow("news and mid URLs") << "news:m1@exemple.fr mid:m2@exemple.fr"_ba;
    QTest::newRow("URL user after a comma") << "http://a.fr,http://jean@b.fr"_ba;
    QTest::newRow("Outlook image identifier") << "image001.png@01D5C3A1.23B45F60"_ba;
    QTest::newRow("retina image") << "logo@2x.png"_ba;
    QTest::newRow("retina image, other extension") << "url(icon@3x.webp)"_ba;
    QTest::newRow("style sheet name") << "print@media.css"_ba;
    QTest::newRow("CSS media rule") << "}@media screen{"_ba;
    QTest::newRow("CSS import") << "@import url(style.css);"_ba;
    QTest::newRow("scoped package") << "@scope/pkg@1.2.3"_ba;
    QTest::newRow("package range") << "pkg@^1.0"_ba;
    QTest::newRow("package prerelease") << "pkg@2.0.0-rc"_ba;
    QTest::newRow("git remote") << "git@github.com:owner/repo.git"_ba;
    QTest::newRow("URL password") << "https://user:secret@exemple.fr/x"_ba;
    QTest::newRow("URL user") << "ftp://anonymous@ftp.exemple.fr"_ba;
    QTest::newRow("bounce address carrying a recipient")
        << "Return-Path: <liste+jean=x.fr@lists.y.org>"_ba;
    QTest::newRow("rewritten sender") << "from=<SRS0=Hx1=TT=x.fr=jean@relais.fr>"_ba;
    QTest::newRow("log key for a message identifier")
        << "4TqA1: message-id=<CAHk-=wh3s@mail.x.com> msgid=<2024.x1@hote.fr>"_ba;
    QTest::newRow("no dotted domain") << "root@localhost"_ba;
    QTest::newRow("obfuscated") << "jean [at] exemple [dot] fr"_ba;
    QTest::newRow("numeric top label") << "a@192.168.0.1"_ba;
    QTest::newRow("one-letter top label") << "a@b.c"_ba;
    QTest::newRow("label starts with a hyphen") << "a@-b.fr"_ba;
    QTest::newRow("empty label") << "a@b..fr"_ba;
    QTest::newRow("local ends with a dot") << "jean.@b.fr"_ba;
    QTest::newRow("nothing before") << "@b.fr"_ba;
    QTest::newRow("two at signs") << "a@b@c.fr"_ba;
    QTest::newRow("local of 65 bytes") << QByteArray(65, 'a') + "@b.fr";
    QTest::newRow("label of 64 bytes") << "a@" + QByteArray(64, 'b') + ".fr";
}

void TestAddressFinder::notAddresses()
{
    QFETCH(QByteArray, text);
    QCOMPARE(findIn(text).addresses, QStringList());
}

void TestAddressFinder::domains_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("upper case lowered, local kept")
        << "Jean.Dupont@Exemple.FR"_ba << QStringList{u"Jean.Dupont@exemple.fr"_s};
    QTest::newRow("Unicode domain") << "jean@café.fr"_ba << QStringList{u"jean@café.fr"_s};
    QTest::newRow("Unicode domain in upper case")
        << "jean@CAFÉ.FR"_ba << QStringList{u"jean@café.fr"_s};
    QTest::newRow("Cyrillic domain") << "a@пример.рф"_ba << QStringList{u"a@пример.рф"_s};
    QTest::newRow("Unicode domains, good and bad, each twice")
        << "a@café.fr b@Café.fr c@\u05d0\u05d1c.fr d@\u05d0\u05d1c.fr e@café.fr"_ba
        << QStringList{u"a@café.fr"_s, u"b@café.fr"_s, u"e@café.fr"_s};
    QTest::newRow("mapping gives a character no domain is read with")
        << "a@exŀample.fr"_ba << QStringList();
    QTest::newRow("punycode kept") << "a@xn--caf-dma.fr"_ba << QStringList{u"a@xn--caf-dma.fr"_s};
    QTest::newRow("mixed scripts refused by bidi rule") << "a@\u05d0\u05d1c.fr"_ba << QStringList();
    QTest::newRow("label of 63 bytes") << "a@" + QByteArray(63, 'b') + ".fr"
                                       << QStringList{u"a@"_s + QString(63, u'b') + u".fr"_s};
    QTest::newRow("hyphen inside a label")
        << "a@mairie-lyon.fr"_ba << QStringList{u"a@mairie-lyon.fr"_s};
    QTest::newRow("digits in a label") << "a@163.com"_ba << QStringList{u"a@163.com"_s};
}

void TestAddressFinder::domains()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, addresses);
    QCOMPARE(findIn(text).addresses, addresses);
}

void TestAddressFinder::localParts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("accented letters")
        << "élodie.moreau@exemple.fr"_ba << QStringList{u"élodie.moreau@exemple.fr"_s};
    QTest::newRow("other script") << "用户@例子.中国"_ba << QStringList{u"用户@例子.中国"_s};
    QTest::newRow("plus and underscore")
        << "jean_d+news@exemple.fr"_ba << QStringList{u"jean_d+news@exemple.fr"_s};
    QTest::newRow("apostrophe inside")
        << "o'brien@exemple.ie"_ba << QStringList{u"o'brien@exemple.ie"_s};
    QTest::newRow("local of 64 bytes")
        << QByteArray(64, 'a') + "@b.fr" << QStringList{QString(64, u'a') + u"@b.fr"_s};
    QTest::newRow("quote doubled in an SQL string")
        << "VALUES (1,'o''brien@b.ie')"_ba << QStringList{u"o'brien@b.ie"_s};
    QTest::newRow("quotes still doubled once unescaped make no address")
        << QByteArray("l"
                      "\x27\x27\x27\x27"
                      "front@exemple.fr")
        << QStringList{};
    QTest::newRow("quote escaped by a backslash")
        << "VALUES (1,'sean.o\\'connor@b.ie', 'x\\'y')"_ba << QStringList{u"sean.o'connor@b.ie"_s};
    QTest::newRow("key= before a plus address")
        << "email=a+b@x.fr"_ba << QStringList{u"a+b@x.fr"_s};
    QTest::newRow("two dots start it again") << "x..jean@b.fr"_ba << QStringList{u"jean@b.fr"_s};
}

void TestAddressFinder::localParts()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, addresses);
    QCOMPARE(findIn(text).addresses, addresses);
}

void TestAddressFinder::offsets()
{
    const QByteArray text = "À : « élodie@exemple.fr », mailto:%3Cjean@x.fr\nMessage-ID: <m@x.fr>\n"
                            "Cc: Zoé <zoe@y.fr>"_ba;
    const Found found = findIn(text);
    QCOMPARE(found.addresses, (QStringList{u"élodie@exemple.fr"_s, u"jean@x.fr"_s, u"zoe@y.fr"_s}));
    QCOMPARE(found.offsets, (QList<qsizetype>{text.indexOf("élodie"), text.indexOf("jean"),
                                              text.indexOf("zoe@")}));
}

// The state kept for one text (the line being read) must not leak into the next.
void TestAddressFinder::oneFinderManyTexts()
{
    AddressFinder finder;
    QStringList addresses;
    const auto collect = [&addresses](std::string_view address, std::size_t) {
        addresses.append(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    };
    finder.find("Message-ID: <id@x.fr>", collect);
    finder.find("a@b.fr", collect);
    QCOMPARE(addresses, QStringList{u"a@b.fr"_s});
}

QTEST_GUILESS_MAIN(TestAddressFinder)
#include "tst_address_finder.moc"
