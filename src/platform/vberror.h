#pragma once

#include <QString>
#include <exception>
#include <string>

// A run-time error with the number and text the user sees; raised where the program has no better answer
// than to stop the operation and show the message.
class VbError : public std::exception {
public:
    enum Number {
        InvalidProcedureCall = 5,
        Overflow = 6,
        SubscriptOutOfRange = 9,
        DivisionByZero = 11,
        TypeMismatch = 13,
        FileNotFound = 53,
        PathNotFound = 76,
    };

    VbError(int number, QString description)
        : number_(number), description_(std::move(description)), what_(description_.toStdString()) {}

    // The standard text of a numbered error.
    explicit VbError(int number) : VbError(number, standardDescription(number)) {}

    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

    static QString standardDescription(int number);

private:
    int number_;
    QString description_;
    std::string what_;
};
