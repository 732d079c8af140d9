// Stands in for the desktop portal on a private bus: takes OpenFile calls, writes what each descriptor reads and
// whether writing was asked for into the file named on the command line, and answers as the portal does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QVariantMap>
#include <cstdio>
#include <unistd.h>

class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    explicit FakePortal(QString record) : m_record(std::move(record)) {}

public slots:
    QDBusObjectPath OpenFile(const QString& parent, const QDBusUnixFileDescriptor& fd, const QVariantMap& options)
    {
        Q_UNUSED(parent);
        QByteArray content;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd.fileDescriptor(), buffer, sizeof buffer, at);
            if (n <= 0)
                break;
            content.append(buffer, n);
            at += n;
        }
        QFile out(m_record);
        if (out.open(QIODevice::Append))
            out.write(content + "\nwritable=" + (options.value(QStringLiteral("writable")).toBool() ? "1" : "0") +
                      "\n");
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t1"));
    }

private:
    QString m_record;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("portal"));
    FakePortal portal(QString::fromLocal8Bit(argv[2]));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "FakePortal.moc"
