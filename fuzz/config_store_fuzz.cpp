// The settings store on a settings file that the input gives, then one write, and the option
// records read from it the way the product's and the screensaver's keys are read.
//
// Input: two bytes (little-endian) give the length of the settings file, which follows; then one
// byte chooses the operation, one the key, and the rest holds the name and value (split at the
// first zero byte, the value's part before the record bytes).
//
// Properties: a value written reads back; values the write did not touch read as before; a
// failed write leaves the file as it was; when a save drops anything of the old file (a member, a
// value, or a file that is not JSON at all), a kept copy beside it holds the old file byte for byte.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/TSaverSettings.h"
#include "core/option_records.h"
#include "platform/config_store.h"

using platform::ConfigStore;
using platform::Hive;

namespace {

// The line of a property that does not hold, then a crash for libFuzzer to keep the input.
void Require(bool ok, unsigned line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "property at line %u does not hold\n", line);
    std::abort();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pairs of key and value names the file holds, as written in it.
struct Pair {
    QString key, name;
    QJsonValue raw;
};
std::vector<Pair> PairsOf(const QJsonObject& keys) {
    std::vector<Pair> out;
    for (auto k = keys.begin(); k != keys.end(); ++k)
        if (k->isObject()) {
            const QJsonObject values = k->toObject();
            for (auto v = values.begin(); v != values.end(); ++v) out.push_back({k.key(), v.key(), v.value()});
        }
    return out;
}

QString Normal(const QString& key) { return key.split('\\', Qt::SkipEmptyParts).join('\\'); }

bool Touched(const Pair& p, const QString& key, const QString& name) {
    return Normal(p.key).compare(Normal(key), Qt::CaseInsensitive) == 0 && p.name.compare(name, Qt::CaseInsensitive) == 0;
}

// What the file holds of the old one: every top-level member and every value (but the written
// one) with the same text.
bool Keeps(const QByteArray& now, const QByteArray& old, const QString& key, const QString& name) {
    QJsonParseError e{};
    const QJsonDocument oldDoc = QJsonDocument::fromJson(old, &e);
    if (e.error != QJsonParseError::NoError || !oldDoc.isObject()) return false;
    const QJsonObject before = oldDoc.object(), after = QJsonDocument::fromJson(now).object();
    for (auto m = before.begin(); m != before.end(); ++m)
        if (m.key() != QLatin1String("keys") && after.value(m.key()) != m.value()) return false;
    const QJsonValue oldKeys = before.value(QLatin1String("keys"));
    if (oldKeys.isUndefined()) return true;
    if (!oldKeys.isObject()) return false;
    const QJsonObject oldKeyObj = oldKeys.toObject();
    const QJsonObject newKeys = after.value(QLatin1String("keys")).toObject();
    for (auto k = oldKeyObj.begin(); k != oldKeyObj.end(); ++k)
        if (!k->isObject()) return false;
    for (const Pair& p : PairsOf(oldKeyObj))
        if (!Touched(p, key, name) && newKeys.value(p.key).toObject().value(p.name) != p.raw) return false;
    return true;
}

QStringList KeptCopies(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.unread-*")}, QDir::Files, QDir::Name);
}

// The records as a store holds them, read back through the readers of both keys; each must come
// back as written, and what the product key's reading makes of them must be in range.
void CheckRecords(ConfigStore& store, const QByteArray& bytes) {
    const auto part = [&](qsizetype at, qsizetype n) { return bytes.mid(at, n); };
    const QByteArray tvr = part(0, 56), appr = part(56, 48), gal = part(104, 80), ancl = part(184, 32),
                     cfg = part(216, 28), av = part(244, 16);
    for (const QString& key : {kProductKey, kSaverKey})
        Require(store.SetBinary(key, "GalOpts", gal) && store.SetBinary(key, "AnClOpts", ancl));
    Require(store.SetBinary(kSaverKey, "SSCfgReset", QByteArray(1, '\0')));
    Require(store.SetBinary(kProductKey, "TvrOpts", tvr) && store.SetBinary(kProductKey, "DefAppr", appr) &&
            store.SetBinary(kSaverKey, "TavSSCfg", cfg) && store.SetBinary(kSaverKey, "TavAVCfg", av));

    const ProductKeyValues product = ReadProductKey(store);
    Require(product.tvrOpts && product.tvrOpts->ToBytes() == tvr);
    Require(product.defAppr && product.defAppr->ToBytes() == appr);
    Require(product.galOpts && product.galOpts->ToBytes() == gal);
    Require(product.anClOpts && product.anClOpts->ToBytes() == ancl);
    const SaverKeyValues saver = ReadSaverKey(store);
    Require(saver.galOpts && saver.galOpts->ToBytes() == gal);
    Require(saver.cfg && saver.cfg->ToBytes() == cfg);
    Require(saver.avCfg && saver.avCfg->ToBytes() == av);

    // Read the way the core reads them: within their ranges, and reading again changes nothing.
    const TGalOptsRec g = TGalOptsRec::FromProductKey(product.galOpts, TAppCore::kVerNo);
    Require(TGalOptsRec::FromProductKey(g, TAppCore::kVerNo).ToBytes() == g.ToBytes());
    TGalOptsRec s = *saver.galOpts;
    s.Validate();
    for (const TGalOptsRec& r : {g, s}) {
        Require(r.MotionSmoothness() >= 1 && r.MotionSmoothness() <= 20 && r.Sequence() >= 0 && r.Sequence() <= 1);
        Require(r.TileDensity() >= 1 && r.TileDensity() <= 12 && r.RelVelocity() >= 1 && r.RelVelocity() <= 20);
        Require(r.MinPhotos() >= 12 && r.MinPhotos() <= r.MaxPhotos() && r.MaxPhotos() <= 28);
        Require(r.FieldOfView() >= 30 && r.FieldOfView() <= 60 && r.ViewDistance() > 1 && r.ViewDistance() < 6);
        Require(r.ViewSecs() >= 1 && int64_t(r.ViewSecs()) * 1000 <= INT32_MAX);
        for (size_t off : {1, 21, 59}) Require(r.U8(off) == uint8_t(gal[qsizetype(off)]));
        for (size_t off = 64; off < 80; ++off) Require(r.U8(off) == uint8_t(gal[qsizetype(off)]));
    }

    const TTvrOptsRec t = TTvrOptsRec::FromProductKey(product.tvrOpts, TAppCore::kVerNo, std::nullopt);
    Require(t.SizeClass() != 't');
    if (t.Version() < 440) Require(t.LookLetter() == 'W' || t.LookLetter() == 'S' || t.LookLetter() == 'C');
    for (size_t off = 0; off < 56; ++off)
        if (off != 4 && off != 5) Require(t.U8(off) == uint8_t(tvr[qsizetype(off)]));

    const int period = product.anClOpts->ColorPeriodMs();
    Require(period >= 100 && period <= 290);
    TColorAnimState anim;
    anim.LoadFrom(*product.anClOpts);
    Require(anim.Steps >= 1 && anim.Steps <= 256 && anim.CurStep == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const platform::ConfigPaths paths = platform::ConfigPaths::InFolder(dir.path());
    if (size < 4) return 0;
    const size_t fileSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const QByteArray old(reinterpret_cast<const char*>(data + 2), qsizetype(fileSize));
    const uint8_t* rest = data + 2 + fileSize;
    const size_t restSize = size - 2 - fileSize;
    const uint8_t op = restSize > 0 ? rest[0] : 0;
    const uint8_t keyPick = restSize > 1 ? rest[1] : 0;
    const QByteArray tail = restSize > 2 ? QByteArray(reinterpret_cast<const char*>(rest + 2), qsizetype(restSize - 2))
                                         : QByteArray();

    for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(dir.path() + '/' + f);
    {
        QFile f(paths.userFile);
        Require(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    ConfigStore store(paths);

    const qsizetype cut = tail.indexOf('\0');
    const QByteArray first = cut < 0 ? tail : tail.left(cut), value = cut < 0 ? QByteArray() : tail.mid(cut + 1);
    const QString key = keyPick % 3 == 0 ? kProductKey : keyPick % 3 == 1 ? kSaverKey : QString::fromUtf8(first.left(first.size() / 2));
    const QString name = keyPick % 3 == 2 ? QString::fromUtf8(first.mid(first.size() / 2)) : QString::fromUtf8(first);

    // What the store reads now, for every pair the file names.
    QJsonParseError e{};
    const QJsonObject oldKeys = QJsonDocument::fromJson(old, &e).object().value(QLatin1String("keys")).toObject();
    std::vector<std::pair<Pair, std::optional<platform::ConfigValue>>> before;
    for (const Pair& p : PairsOf(oldKeys)) before.push_back({p, store.Query(Hive::CurrentUser, p.key, p.name)});

    bool ok = false;
    switch (op % 6) {
    case 0:
        ok = store.SetString(key, name, QString::fromUtf8(value));
        if (ok) Require(store.QueryString(Hive::CurrentUser, key, name) == QString::fromUtf8(value));
        break;
    case 1: {
        uint32_t n = 0;
        for (qsizetype i = 0; i < value.size() && i < 4; ++i) n |= uint32_t(uint8_t(value[i])) << (8 * i);
        ok = store.SetDword(key, name, n);
        if (ok) Require(store.QueryDword(Hive::CurrentUser, key, name) == n);
        break;
    }
    case 2:
        ok = store.SetBinary(key, name, value);
        if (ok) Require(store.QueryBinary(Hive::CurrentUser, key, name, int(value.size())) == value);
        break;
    case 3:
        ok = store.DeleteValue(key, name);
        if (ok) Require(!store.Query(Hive::CurrentUser, key, name));
        break;
    case 4:
        ok = store.CreateKey(key);
        if (ok) Require(store.KeyExists(Hive::CurrentUser, key));
        break;
    default:
        if (value.size() < 260) return 0;
        ok = true;
        break;
    }

    const QByteArray now = ReadAll(paths.userFile);
    const QStringList kept = KeptCopies(dir.path());
    if (!ok) {
        Require(now == old);
        return 0;
    }
    for (const auto& [p, was] : before) {
        if (Touched(p, key, name) || !was) continue;
        const auto is = store.Query(Hive::CurrentUser, p.key, p.name);
        Require(is && is->type == was->type && is->data == was->data);
    }
    if (now != old && !Keeps(now, old, key, name)) Require(!kept.isEmpty());
    for (const QString& k : kept) Require(ReadAll(dir.path() + '/' + k) == old);
    Require(kept.size() <= 1);

    if (op % 6 == 5) CheckRecords(store, value);
    return 0;
}
