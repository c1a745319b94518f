#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

// The text of a request that failed in the network layer: Qt's own words,
// or, where Qt has none, what failed and where ("No answer from
// http://host:port (RemoteHostClosedError)"); never empty, so that an error
// always says what failed.
QString networkFailureText(QNetworkReply::NetworkError error, const QString &errorString, const QUrl &url);
