/*
 * Supplies the text for an error number. VbError's one-argument constructor calls it while the
 * object is still being built, which works because it is static; a number not listed gets the
 * general text instead of failing.
 */
#include "platform/vberror.h"

QString VbError::standardDescription(int number) {
    switch (number) {
        case InvalidProcedureCall:
            return QStringLiteral("Invalid procedure call or argument");
        case Overflow:
            return QStringLiteral("Overflow");
        case SubscriptOutOfRange:
            return QStringLiteral("Subscript out of range");
        case DivisionByZero:
            return QStringLiteral("Division by zero");
        case TypeMismatch:
            return QStringLiteral("Type mismatch");
        case FileNotFound:
            return QStringLiteral("File not found");
        case PathNotFound:
            return QStringLiteral("Path not found");
        default:
            return QStringLiteral("Application-defined or object-defined error");
    }
}
