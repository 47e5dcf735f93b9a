// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QtEndian>
#include <windows.h>
#endif

// The proxy this machine's programs are told to use, for as long as this lives: the proxy
// variables here; on Windows, where the system decides, the user's connection settings, which
// WinHTTP reads and so Qt. Each is put back as it was.
namespace fixture {

class SystemProxy {
  public:
    // `address` is "http://127.0.0.1:PORT".
    explicit SystemProxy(const QString& address) {
#ifdef Q_OS_WIN
        const QUrl url(address);
        saved = readSettings();
        writeSettings(settingsFor(QStringLiteral("%1:%2").arg(url.host()).arg(url.port())));
#else
        saved = qgetenv("http_proxy");
        savedHttps = qgetenv("https_proxy");
        qputenv("http_proxy", address.toUtf8());
        qputenv("https_proxy", address.toUtf8());
#endif
    }
    ~SystemProxy() {
#ifdef Q_OS_WIN
        writeSettings(saved);
#else
        restore("http_proxy", saved);
        restore("https_proxy", savedHttps);
#endif
    }
    SystemProxy(const SystemProxy&) = delete;
    SystemProxy& operator=(const SystemProxy&) = delete;

    // Where a test's server is reached through the proxy: Windows never sends an address of
    // loopback through it, so the server goes by name.
    static QUrl byName(QUrl url) {
        url.setHost(QStringLiteral("localhost"));
        return url;
    }

  private:
    QByteArray saved;
#ifdef Q_OS_WIN
    static constexpr const wchar_t* key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* value = L"DefaultConnectionSettings";

    // The settings' blob: its version (0x46), a counter, the flags (2: through a proxy), the
    // proxy and the bypass list, each as a length and its text, then no script address.
    static QByteArray settingsFor(const QString& proxy) {
        const auto number = [](QByteArray& out, quint32 n) {
            out += QByteArray(4, '\0');
            qToLittleEndian(n, out.data() + out.size() - 4);
        };
        QByteArray blob;
        number(blob, 0x46);
        number(blob, 0);
        number(blob, 2);
        number(blob, quint32(proxy.size()));
        blob += proxy.toLatin1();
        number(blob, 0);
        number(blob, 0);
        return blob + QByteArray(32, '\0');
    }
    static QByteArray readSettings() {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_BINARY, nullptr, nullptr,
                         &size) != ERROR_SUCCESS)
            return {};
        QByteArray blob(qsizetype(size), '\0');
        RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_BINARY, nullptr, blob.data(), &size);
        return blob;
    }
    static void writeSettings(const QByteArray& blob) {
        if (blob.isEmpty()) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key, value);
            return;
        }
        RegSetKeyValueW(HKEY_CURRENT_USER, key, value, REG_BINARY, blob.constData(),
                        DWORD(blob.size()));
    }
#else
    QByteArray savedHttps;
    static void restore(const char* name, const QByteArray& old) {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
#endif
};

} // namespace fixture
