#pragma once

#include <QJsonObject>
#include <QString>

// The four levels of administrative regions. Each is built from a map of a
// server record's fields in which `id` holds the record id; `name` falls back
// to `nama` when the record has no name.

struct MstProvinsiModel {
    QString id;
    QString name;

    static MstProvinsiModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

struct MstKabupatenModel {
    QString id;
    QString name;
    QString idProvinsi;

    static MstKabupatenModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

struct MstKecamatanModel {
    QString id;
    QString name;
    QString idKabupaten;

    static MstKecamatanModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

struct MstKelurahanModel {
    QString id;
    QString name;
    QString idKecamatan;

    static MstKelurahanModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};
