#pragma once
// Shortens a text (a path) to a width by keeping its first three characters and as much of its
// end as fits: "C:/...name.jpg" keeps the drive and the file name. It sits here, below the widgets,
// so that the image library's own dialogs shorten their paths by the same rule.
#include <QFont>
#include <QString>
#include <functional>

QString ElideText(const QString& text, int maxWidth, const QFont& font);
// The same rule with any measure of a text's width.
QString ElideText(const QString& text, int maxWidth, const std::function<int(const QString&)>& width);
