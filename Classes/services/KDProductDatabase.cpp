/*
 * Keeps products in an SQLite table keyed by barcode, with lookup, insert, update and a wipe.
 * Statements with values go through the inherited exec, which is given a callback that binds the
 * parameters and, for the lookup, a second one that reads the row. A missing row shows as an empty
 * barcode in the returned record, and storeProduct relies on that to choose between update and
 * insert. The methods share the connection db, which the destructor closes.
 */
#include "services/KDProductDatabase.h"

#include <sqlite3.h>

namespace {

void bindText(sqlite3_stmt* statement, int position, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive this call.
    sqlite3_bind_text(statement, position, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    // SQL NULL comes back as a null pointer and becomes an empty text. The byte count is asked for
    // after the text, because fetching the text may convert the value.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column)) : "";
}

}  // namespace

KDProductDatabase::~KDProductDatabase() {
    if (db) {
        sqlite3_close(db);
        db = nullptr;
    }
}

std::string KDProductDatabase::getFileName() { return "products.db"; }

std::vector<KDDatabase::Migration> KDProductDatabase::getMigrations() {
    const std::string indent(16, ' ');
    const std::string columnIndent(53, ' ');
    // The description column has neither NOT NULL nor a default: rows older than the column hold
    // NULL there, which columnText reads as an empty text.
    return {
        {"20181004000000",
         {"\n" + indent + "CREATE TABLE IF NOT EXISTS products (barcode CHAR(255) PRIMARY KEY,\n" + columnIndent +
          "name CHAR(255) NOT NULL DEFAULT '',\n" + columnIndent + "price INTEGER NOT NULL DEFAULT 0)\n" + indent},
         {"DROP TABLE IF EXISTS products"}},
        {"20190902000000", {"ALTER TABLE products ADD COLUMN description CHAR(255)"}, {""}},
    };
}

KDProductDatabase::Product KDProductDatabase::findProductByBarcode(const std::string& barcode) {
    Product product;
    exec("KDProductDatabase::findProductByBarcode", db,
         "SELECT name,price,description FROM products WHERE barcode = ?",
         [&barcode](sqlite3_stmt* statement) { bindText(statement, 1, barcode); },
         [&product, &barcode](sqlite3_stmt* statement) {
             // Set only when a row matched; without one the record keeps its empty barcode.
             product.barcode = barcode;
             product.name = columnText(statement, 0);
             product.price = sqlite3_column_int(statement, 1);
             product.description = columnText(statement, 2);
             return true;
         });
    return product;
}

bool KDProductDatabase::insertProduct(const Product& product) {
    return exec("KDProductDatabase::insertProduct", db,
                "INSERT INTO products (barcode,name,price,description) VALUES(?,?,?,?)",
                [&product](sqlite3_stmt* statement) {
                    bindText(statement, 1, product.barcode);
                    bindText(statement, 2, product.name);
                    sqlite3_bind_int(statement, 3, product.price);
                    bindText(statement, 4, product.description);
                });
}

bool KDProductDatabase::updateProduct(const Product& product) {
    return exec("KDProductDatabase::updateProduct", db,
                "UPDATE products SET name=?,price=?,description=? WHERE barcode=?",
                [&product](sqlite3_stmt* statement) {
                    bindText(statement, 1, product.name);
                    sqlite3_bind_int(statement, 2, product.price);
                    bindText(statement, 3, product.description);
                    bindText(statement, 4, product.barcode);
                });
}

bool KDProductDatabase::storeProduct(const Product& product) {
    // A failed lookup also returns an empty barcode, which would equal an empty one asked for, so
    // that case is excluded and goes to the insert.
    if (findProductByBarcode(product.barcode).barcode == product.barcode && !product.barcode.empty()) {
        return updateProduct(product);
    }
    return insertProduct(product);
}

bool KDProductDatabase::clear() { return exec("KDProductDatabase::clear", db, "DELETE FROM products"); }
