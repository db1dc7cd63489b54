// Images of replies: data URLs decoded in memory, network pictures fetched once per URL from a real
// local server (never again on a rebuild), a size cap, and the alternative text when one fails.
#include "markdown/markdown_preview.h"
#include "markdown/widgets/inline_objects.h"
#include "markdown/widgets/render_cache.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

// Renders a solid-colour image of the given size and encodes it as PNG in memory. The server
// replies and the data-URL case both get real image bytes this way, with no files on disk.
QByteArray pngBytes(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers GET requests on 127.0.0.1: "/ok.png" a picture, "/huge.png" a head announcing more
// than the cap, anything else 404. Counts the requests per path.
class ImageServer : public QTcpServer {
public:
    // listen() takes any free port on the loopback address, and url() reads that port back, so no
    // test hard-codes one. Each readyRead treats everything read so far as one whole request.
    ImageServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // A request line such as "GET /ok.png HTTP/1.1" splits on spaces, and value(1)
                    // takes the path. If the read holds no space, value(1) gives an empty array,
                    // which falls to the 404 branch.
                    const QByteArray path = request.split(' ').value(1);
                    // The request is counted before the answer is chosen, so 404 and oversized
                    // requests are recorded too. The test later reads these counts to show that
                    // each URL was requested exactly once.
                    ++hits[QString::fromLatin1(path)];
                    QByteArray head;
                    QByteArray body;
                    if (path == "/ok.png") {
                        body = pngBytes(QSize(40, 30), Qt::blue);
                        head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n";
                    } else if (path == "/huge.png") {
                        // The head announces kMaxBytes + 1 bytes but only 64 KiB follow. The
                        // client must therefore reject the picture by its announced or counted
                        // size, not by reaching the end of the body.
                        head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                               QByteArray::number(ImageStore::kMaxBytes + 1) + "\r\n\r\n";
                        body = QByteArray(64 * 1024, 'x');
                    } else {
                        body = "missing";
                        head = "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\n";
                    }
                    socket->write(head + body);
                    // The oversized reply keeps its connection open, so the client cannot finish
                    // it by seeing the stream close. The other replies disconnect once written.
                    if (path != "/huge.png")
                        socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    // Keyed by request path, such as "/ok.png"; value() on a path that was never requested gives
    // 0.
    QHash<QString, int> hits;
};

// Runs the event loop in slices of at most 20 ms until done() holds or ms elapse, since network
// replies only arrive while events are processed. It checks done() once more at the end, so a
// success in the last slice still counts.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(Images, ChoosesTheSourceByUrlPrefix) {
    // The store is one shared instance, so clearing it stops states left by other tests from
    // answering these lookups.
    ImageStore::instance().clear();
    const QString data =
        "data:image/png;base64," + QString::fromLatin1(pngBytes(QSize(12, 8), Qt::red).toBase64());
    struct Case {
        QString url;
        ImageStore::State state;
    } cases[] = {{data, ImageStore::State::ready},
                 {QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl"), ImageStore::State::failed},
                 {QStringLiteral("file:///C:/a.png"), ImageStore::State::failed},
                 {QStringLiteral("/etc/hostname"), ImageStore::State::failed},
                 {QStringLiteral("assets/../../etc/passwd"), ImageStore::State::failed},
                 {QStringLiteral("asset://nosuch.png"), ImageStore::State::failed}};
    // The URL prefix picks the source: a data URL is decoded at once. A file URL, an absolute
    // path, a relative path climbing out with "..", an unknown asset and a payload that does not
    // decode as an image each end up failed.
    for (const Case& c : cases)
        EXPECT_EQ(ImageStore::instance().lookup(c.url).state, c.state) << c.url.left(60).toStdString();
    EXPECT_EQ(ImageStore::instance().lookup(data).image.size(), QSize(12, 8));
    // A ready picture reserves its own size, 12 by 8 here. A failed one falls back to a 200 by 150
    // box, even when 500 px are available.
    EXPECT_EQ(imageStateSize(data, 500), QSizeF(12, 8));
    EXPECT_EQ(imageStateSize(QStringLiteral("file:///C:/a.png"), 500), QSizeF(200, 150));
}

TEST(Images, FailingImageShowsItsAlternativeText) {
    ImageStore::instance().clear();
    // The error view draws the alternative text: compare with a box painted without it.
    auto paint = [](const QString& alt) {
        QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        paintImageState(p, QRectF(0, 0, 200, 150), QStringLiteral("file:///C:/a.png"), alt);
        return image;
    };
    // The two boxes differ only in their alternative text, so unequal pixels show that the text is
    // drawn.
    EXPECT_NE(paint(QStringLiteral("A cat on a mat")), paint(QStringLiteral("Something else entirely")));
    // Copying an image object yields its alternative text, not its URL.
    EXPECT_EQ(ImageObject(QStringLiteral("x:y"), QStringLiteral("cat")).copyText(), QStringLiteral("cat"));
}

TEST(Images, NetworkPicturesAreFetchedOncePerUrl) {
    ImageStore::instance().clear();
    ImageServer server;
    const QString ok = server.url("/ok.png");
    const QString missing = server.url("/missing.png");
    const QString huge = server.url("/huge.png");
    const QString text = QStringLiteral("![ok](%1) ![gone](%2) ![big](%3)").arg(ok, missing, huge);
    // Laying out at a 600 px width and settling starts the three downloads.
    MarkdownPreview first(text, MarkdownTheme::light(), {});
    first.resize(600, first.heightForWidth(600));
    first.settle();
    // Rebuilding while the downloads run starts none again.
    for (int i = 0; i < 5; ++i) {
        // Each pass appends a different number of '!', so every text is new and the view rebuilds
        // while downloads are in flight.
        first.setText(text + QString(i, QLatin1Char('!')));
        first.heightForWidth(600);
    }
    // pending() counts downloads still in flight; zero means every URL has ended as ready or
    // failed.
    const bool settled = waitUntil([] { return ImageStore::instance().pending() == 0; });
    for (const QString& url : {ok, missing, huge})
        if (!settled)
            ADD_FAILURE() << url.toStdString() << " state " << int(ImageStore::instance().lookup(url).state);
    ASSERT_TRUE(settled);
    EXPECT_EQ(ImageStore::instance().lookup(ok).state, ImageStore::State::ready);
    EXPECT_EQ(ImageStore::instance().lookup(ok).image.size(), QSize(40, 30));
    EXPECT_EQ(ImageStore::instance().lookup(missing).state, ImageStore::State::failed);
    // This picture fails because of its announced size, even though the server never sends that
    // many bytes.
    EXPECT_EQ(ImageStore::instance().lookup(huge).state, ImageStore::State::failed);
    // A second view of the same reply uses what was fetched.
    MarkdownPreview second(text, MarkdownTheme::light(), {});
    second.resize(600, second.heightForWidth(600));
    second.settle();
    QApplication::processEvents();
    EXPECT_EQ(server.hits.value("/ok.png"), 1);
    EXPECT_EQ(server.hits.value("/missing.png"), 1);
    EXPECT_EQ(server.hits.value("/huge.png"), 1);
    // The loaded picture gives the line its height.
    EXPECT_GE(second.flows().at(0)->height(), 30);
}

} // namespace
