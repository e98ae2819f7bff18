#include "store/CWinInet_URL.h"

#include <QtTest>

class TestUtilUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row a line:
    // url|scheme|host|port|user|password|path|extra|baseHost|baseFile|extension|feed
    void crack_data()
    {
        QTest::addColumn<QString>("row");
        const char *rows[] = {
            "http://www.example.com/docs/page.html|3|www.example.com|80|||/docs/page.html||"
            "example.com|page|html|0",
            "https://WWW.Example.COM:8443/a/b.RSS?x=1#top|4|www.example.com|8443|||/a/b.RSS|"
            "?x=1#top|example.com|b|rss|1",
            "http://www2.example.com/docs/|3|www2.example.com|80|||/docs/||www2.example.com|||0",
            "http://example.com/rel-1.2/page|3|example.com|80|||/rel-1.2/page||example.com|page||0",
            "http://news.example.co.uk|3|news.example.co.uk|80|||||news.example.co.uk|"
            "news-example-co-uk||0",
            "about:blank|-1||0|||blank|||blank||0",
            "ftp://me:secret@ftp.example.org/pub/file.tar.gz|1|ftp.example.org|21|me|secret|"
            "/pub/file.tar.gz||ftp.example.org|file.tar|gz|0",
            "file:///home/u/My%20Files/a.htm|5||0|||/home/u/My%20Files/a.htm|||a|htm|0",
            "http://example.com/a b.htm|3|example.com|80|||/a%20b.htm||example.com|a%20b|htm|0",
            "mailto:someone@example.com?subject=Hi|7||0|||someone@example.com|?subject=Hi||"
            "someone@example|com|0",
            "skl:ldf3|-1||0|||ldf3|||ldf3||0",
            "file:///srv/share\\dir\\doc.TXT|5||0|||/srv/share%5Cdir%5Cdoc.TXT|||"
            "share%5Cdir%5Cdoc|txt|0",
        };
        for (const char *row : rows)
            QTest::newRow(QByteArray(row).left(40).constData()) << QString::fromUtf8(row);
    }
    void crack()
    {
        QFETCH(QString, row);
        const QStringList f = row.split(QLatin1Char('|'));
        QCOMPARE(f.size(), 12);
        const QString url = f[0], host = f[2], path = f[6], baseHost = f[8], extension = f[10];
        const int scheme = f[1].toInt();
        const bool feed = f[11] == QLatin1String("1");

        CWinInet_URL u;
        QVERIFY(u.CrackUrl(url));
        QCOMPARE(u.Scheme(), scheme);
        QCOMPARE(u.HostName(), host);
        QCOMPARE(int(u.Port()), f[3].toInt());
        QCOMPARE(u.UserName(), f[4]);
        QCOMPARE(u.Password(), f[5]);
        QCOMPARE(u.URLpath(), path);
        QCOMPARE(u.ExtraInfo(), f[7]);
        QCOMPARE(u.BaseHostName(), baseHost);
        QCOMPARE(u.BaseFileName(), f[9]);
        QCOMPARE(u.FileExtension(), extension);

        const URLParts parts = u.URLparts(url);
        QVERIFY(parts.valid);
        QCOMPARE(parts.feed, feed);
        QCOMPARE(u.IsFeed(), feed);
        QCOMPARE(u.HostAndPath(), host + path);
    }

    void unsplittableAddressesFail_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("no scheme") << "www.example.com/page.htm";
        QTest::newRow("host and port, no scheme") << "localhost:8080/page";
        QTest::newRow("relative path") << "/docs/page.htm";
        QTest::newRow("http without host") << "http:///page.htm";
        QTest::newRow("unknown scheme") << "foo:bar";
        QTest::newRow("bad port") << "http://example.com:99999/";
    }
    void unsplittableAddressesFail()
    {
        QFETCH(QString, url);
        CWinInet_URL u;
        QVERIFY(u.URLparts("http://example.com/x.rss").feed);
        QVERIFY(!u.CrackUrl(url));
        QCOMPARE(u.Scheme(), int(InternetScheme::Unknown));
        QVERIFY(u.HostName().isEmpty() && u.URLpath().isEmpty() && u.ExtraInfo().isEmpty());
        // The shared values of an earlier address do not linger.
        const URLParts parts = u.URLparts(url);
        QVERIFY(!parts.valid);
        QVERIFY(!u.IsFeed());
        QVERIFY(u.HostAndPath().isEmpty());
    }

    void crackThenCreate_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("created");
        QTest::newRow("default port dropped") << "http://Example.com:80/a?b#c"
                                              << "http://example.com/a?b#c";
        for (const char *same :
             {"ftp://me:pw@host.org/pub/", "http://example.com", "file:///home/u/a%20b.htm",
              "mailto:a@b.org?subject=x", "about:blank", "http://[::1]:8080/x"})
            QTest::newRow(same) << QString::fromLatin1(same) << QString::fromLatin1(same);
        const QString longPath = "/" + QString(400, u'p') + ".htm";
        QTest::newRow("longer than 256")
            << "http://example.com" + longPath << "http://example.com" + longPath;
    }
    void crackThenCreate()
    {
        QFETCH(QString, url);
        QFETCH(QString, created);
        CWinInet_URL u;
        QVERIFY(u.CrackUrl(url));
        QCOMPARE(u.CreateURL(), created);
    }

    void combine_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("expected");
        const QString base = "http://a.com/b/c/d.html?q=1#f";
        const auto row = [&](const char *name, const QString &relative, const QString &expected,
                             int flags = 0, const QString &from = QString()) {
            QTest::newRow(name) << (from.isNull() ? base : from) << relative << flags << expected;
        };
        row("parent", "../e.html", "http://a.com/b/e.html");
        row("above the root", "../../../../e", "http://a.com/e");
        row("other host", "//cdn.org/y.js", "http://cdn.org/y.js");
        row("query", "?p=2", "http://a.com/b/c/d.html?p=2");
        row("fragment", "#g", "http://a.com/b/c/d.html?q=1#g");
        row("skl command", "skl:rpt", "skl:rpt");
        row("blank escaped", "a b.html", "http://a.com/b/c/a%20b.html");
        row("blank kept", "a b.html", "http://a.com/b/c/a b.html", int(IcuFlag::NoEncode));
        row("file", "../img/b.png", "file:///home/u/img/b.png", 0, "file:///home/u/docs/a.htm");
        row("empty base", "x", "", 0, "");
        row("empty relative", "", "");
        row("relative base", "x", "", 0, "b/c.html");
        const QString longName(300, u'n');
        row("longer than 256", longName, "http://a.com/b/c/" + longName);
    }
    void combine()
    {
        QFETCH(QString, base);
        QFETCH(QString, relative);
        QFETCH(int, flags);
        QFETCH(QString, expected);
        QCOMPARE(CWinInet_URL().CombineUrl(base, relative, flags), expected);
    }

    void canonicalize_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const QString &url, const QString &expected,
                            int flags = 0) { QTest::newRow(name) << url << flags << expected; };
        const QString messy = "http://a.com/a b/./c/../d.htm?q=a b#x y";
        row("default", messy, "http://a.com/a%20b/d.htm?q=a%20b#x%20y");
        row("no meta", messy, "http://a.com/a%20b/./c/../d.htm?q=a%20b#x%20y",
            int(IcuFlag::NoMeta));
        row("no encode", messy, "http://a.com/a b/d.htm?q=a b#x y", int(IcuFlag::NoEncode));
        row("browser mode", messy, "http://a.com/a%20b/d.htm?q=a b#x y", int(IcuFlag::BrowserMode));
        row("unsafe characters", "http://a.com/<{|}>^`\"", "http://a.com/%3C%7B%7C%7D%3E%5E%60%22");
        row("non-ASCII as UTF-8", QStringLiteral("http://a.com/\u00e4\u20ac"),
            "http://a.com/%C3%A4%E2%82%AC");
        row("percent left alone", "http://a.com/100%25/5%", "http://a.com/100%25/5%");
        row("percent encoded", "http://a.com/5%", "http://a.com/5%25", int(IcuFlag::EncodePercent));
        row("decode", "http://a.com/%7Euser/x%20y", "http://a.com/~user/x y",
            int(IcuFlag::Decode | IcuFlag::NoEncode));
        row("blanks around", "  http://a.com/  ", "http://a.com/");
        row("not hierarchical", "mailto:a b@c.org", "mailto:a%20b@c.org");
        row("skl", "skl:ldf3", "skl:ldf3");
        row("empty", "", "");
        row("no scheme", "a.com/x y", "");
        const QString longPath(300, u'x');
        row("longer than 256", "http://a.com/" + longPath + " y",
            "http://a.com/" + longPath + "%20y");
    }
    void canonicalize()
    {
        QFETCH(QString, url);
        QFETCH(int, flags);
        QFETCH(QString, expected);
        QCOMPARE(CWinInet_URL().CanonicalizeUrl(url, flags), expected);
    }
};

QTEST_GUILESS_MAIN(TestUtilUrl)
#include "test_util_url.moc"
