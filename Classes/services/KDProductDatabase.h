// KDProductDatabase: one local user's catalogue of products known by their barcode (name, price and
// description) in "products.db", read and written by the product built-ins when the user is not signed in.
// Owned by its user object (made on first use); main thread, except that clearing the caches empties it
// from its worker job (SQLite serialises the uses of one connection).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/KDDatabase.h"

class KDProductDatabase : public KDDatabase {
public:
    struct Product {
        std::string barcode;
        std::string name;
        int32_t price = 0;
        std::string description;
    };

    ~KDProductDatabase() override;
    std::string getFileName() override;
    std::vector<Migration> getMigrations() override;

    // The row of the barcode; a record with an empty barcode when there is none.
    Product findProductByBarcode(const std::string& barcode);
    // True when the statement completed.
    bool insertProduct(const Product& product);
    bool updateProduct(const Product& product);
    // Updates the row of the product's barcode when there is one, else inserts it.
    bool storeProduct(const Product& product);
    // Removes every product (clearing the caches); true when the statement completed.
    bool clear();
};
