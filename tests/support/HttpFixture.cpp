#include "HttpFixture.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Self-signed for IP 127.0.0.1, valid until 2126; made for this fixture and nothing else.
const char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUBWXEvWyDWuP5uep2KcEWNkpfki4wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIwNjIxNTMwMloYDzIxMjYxMTEy
MjE1MzAyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATkX0qQckyfdIawqx4cDC/PwiwmbHWANNZUWsnJ4M3sDR1Di7WexgQs
7leribm2P4VUs5BntuSrGA4uE7MEEhuTo2QwYjAdBgNVHQ4EFgQUPL2c3F86sLuK
L1Z3Qh+OV3iOq9swHwYDVR0jBBgwFoAUPL2c3F86sLuKL1Z3Qh+OV3iOq9swDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IBbWlJn9V03nJmLEs1xJWDLLn8gmUoS92JaK9Z2Cfh+WAiEA4fFC53cGsGJSgf3E
1eAvBIz0TKvjhrq1doFTZYy+Sk0=
-----END CERTIFICATE-----
)";
const char kPrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgzHWDHKOfJzX7DrqX
AXX/1oKMeQMozxFbE3bQEazoEZehRANCAATkX0qQckyfdIawqx4cDC/PwiwmbHWA
NNZUWsnJ4M3sDR1Di7WexgQs7leribm2P4VUs5BntuSrGA4uE7MEEhuT
-----END PRIVATE KEY-----
)";

} // namespace

QByteArray HttpFixture::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

HttpFixture::HttpFixture(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { onConnection(m_server); });
    m_server->listen(QHostAddress::LocalHost, 0);
}

QSslCertificate HttpFixture::certificate()
{
    return QSslCertificate(QByteArray(kCertificate));
}

bool HttpFixture::listenSecure()
{
    if (m_secure)
        return m_secure->isListening();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
    tls.setPrivateKey(QSslKey(QByteArray(kPrivateKey), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_secure = new QSslServer(this);
    m_secure->setSslConfiguration(tls);
    // Only handshakes that succeeded come out as pending connections.
    connect(m_secure, &QTcpServer::pendingConnectionAvailable, this,
            [this] { onConnection(m_secure); });
    return m_secure->listen(QHostAddress::LocalHost, 0);
}

QUrl HttpFixture::secureUrl(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2")
                    .arg(m_secure ? m_secure->serverPort() : 0)
                    .arg(path));
}

HttpFixture::~HttpFixture()
{
    if (m_proxy)
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void HttpFixture::answerEveryHost()
{
    // The engine takes the application proxy when the system's configuration is off, and leaves
    // loopback addresses out of any proxy by itself.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port()));
    m_proxy = true;
}

bool HttpFixture::isListening() const
{
    return m_server->isListening();
}

quint16 HttpFixture::port() const
{
    return m_server->serverPort();
}

QUrl HttpFixture::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

QByteArray HttpFixture::html(const QString &title, const QString &bodyHtml)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "</head><body>%2</body></html>")
        .arg(title, bodyHtml)
        .toUtf8();
}

void HttpFixture::addPage(const QString &path, const QByteArray &body,
                          const QByteArray &contentType)
{
    addHandler(path, [body, contentType](const Request &) {
        Response r;
        r.body = body;
        r.contentType = contentType;
        return r;
    });
}

void HttpFixture::addHtml(const QString &path, const QString &title, const QString &bodyHtml)
{
    addPage(path, html(title, bodyHtml));
}

void HttpFixture::addSlow(const QString &path, const QByteArray &body, int delayMs)
{
    addHandler(path, [body, delayMs](const Request &) {
        Response r;
        r.body = body;
        r.delayMs = delayMs;
        return r;
    });
}

void HttpFixture::addHandler(const QString &path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

QList<HttpFixture::Request> HttpFixture::requests(const QString &path) const
{
    QList<Request> out;
    for (const Request &r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

int HttpFixture::requestCount(const QString &path) const
{
    return int(requests(path).size());
}

quint16 HttpFixture::refusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 9; // discard: nothing listens there on a test machine
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void HttpFixture::onConnection(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpFixture::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        if (lines.isEmpty())
            return;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() < 2) {
            socket->disconnectFromHost();
            return;
        }
        Request request;
        request.method = first[0];
        QByteArray target = first[1];
        if (target.startsWith("http://")) {
            const qsizetype slash = target.indexOf('/', 7);
            request.host = QString::fromUtf8(target.mid(7, slash < 0 ? -1 : slash - 7)).toLower();
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        const qsizetype q = target.indexOf('?');
        request.path = QString::fromUtf8(q < 0 ? target : target.left(q));
        request.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return; // the body is still on its way
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_requests.append(request);
        answer(socket, request);
    }
}

void HttpFixture::answer(QTcpSocket *socket, const Request &request)
{
    Response response;
    auto it = m_handlers.constEnd();
    if (!request.host.isEmpty())
        it = m_handlers.constFind(QStringLiteral("http://") + request.host + request.path);
    if (it == m_handlers.constEnd())
        it = m_handlers.constFind(request.path);
    if (it != m_handlers.constEnd()) {
        response = (*it)(request);
    } else {
        response.status = 404;
        response.body = html(QStringLiteral("Not Found"), QStringLiteral("<p>Not found.</p>"));
    }
    ++m_inFlight;
    m_maxInFlight = qMax(m_maxInFlight, m_inFlight);
    const bool head = request.method == "HEAD";
    if (response.delayMs <= 0) {
        send(socket, response, head);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(response.delayMs, this, [this, guard, response, head] {
        if (guard) {
            send(guard, response, head);
        } else {
            --m_inFlight;
        }
    });
}

void HttpFixture::send(QTcpSocket *socket, const Response &response, bool head)
{
    --m_inFlight;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    if (!response.body.isEmpty() || response.status == 200)
        out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (!head)
        out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}
