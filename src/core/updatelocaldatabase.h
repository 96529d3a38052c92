#pragma once

#include <QString>

// Brings the clinic database on gConn up to the program's schema at every start: each table, column and
// saved query is tested and created when missing, never altered; then the aid catalogue is copied.
// Names compare without regard to case.

void UpgradeDatabase();

bool TableExists(const QString& table);
bool ViewExists(const QString& view);
// Saved procedures are views in this engine.
bool ProcExists(const QString& name);
bool ColumnExists(const QString& column, const QString& table);
bool CreateTable(const QString& table, const QString& key);
bool AddColumn(const QString& table, const QString& column, const QString& typeText);
bool CreateView(const QString& name, const QString& sql);
bool CreateProc(const QString& name, const QString& sql);

// A new, empty clinic database at that path, with the user types, the practice row and the mail
// settings row; refused when the file exists.
void CreateClinicDatabase(const QString& file);
