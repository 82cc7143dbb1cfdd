#pragma once
// Every image the program carries as a resource, by its resource name, with how it is made.
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace art {

struct ArtPiece {
    QString name;  // resource name, as "DOOR01"
    bool png;      // PNG (it has transparency) or JPEG
    std::function<QImage()> make;
    QString FileName() const { return name + (png ? ".png" : ".jpg"); }
};

const std::vector<ArtPiece>& Catalog();

}  // namespace art
