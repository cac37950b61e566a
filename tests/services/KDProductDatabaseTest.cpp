// The product store: looking up, inserting and updating products by barcode, and rows older than the
// description column.
#include "services/KDProductDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "support/TestPaths.h"

namespace {

class KDProductDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::scratchDir() + "/products";
        // Removes what an earlier run may have left, so the row counts start from nothing. open()
        // then has to create the folder again.
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(database.open(folder));
    }

    static KDProductDatabase::Product product(const std::string& barcode, const std::string& name, int32_t price,
                                              const std::string& description) {
        KDProductDatabase::Product made;
        made.barcode = barcode;
        made.name = name;
        made.price = price;
        made.description = description;
        return made;
    }

    std::string folder;
    KDProductDatabase database;
};

TEST_F(KDProductDatabaseTest, AnUnknownBarcodeGivesTheEmptyRecord) {
    KDProductDatabase::Product found = database.findProductByBarcode("4901234567894");
    // A barcode that is not found is no error; the empty barcode in the result is how a caller can
    // tell.
    EXPECT_EQ(found.barcode, "");
    EXPECT_EQ(found.name, "");
    EXPECT_EQ(found.price, 0);
    EXPECT_EQ(found.description, "");
}

TEST_F(KDProductDatabaseTest, StoringABarcodeTwiceKeepsOneRowWithTheSecondValues) {
    ASSERT_TRUE(database.storeProduct(product("4901234567894", "Tea", 120, "[\"hot\"]")));
    // The second store overwrites every field, also with an empty name and a negative price.
    // Nothing is merged with the first record, so "Tea" does not survive.
    ASSERT_TRUE(database.storeProduct(product("4901234567894", "", -3, "[]")));
    // insertProduct() does not replace a row: for a known barcode it returns false and the stored
    // values stay.
    EXPECT_FALSE(database.insertProduct(product("4901234567894", "Dup", 1, "")));   // the key is unique
    KDProductDatabase::Product found = database.findProductByBarcode("4901234567894");
    EXPECT_EQ(found.barcode, "4901234567894");
    EXPECT_EQ(found.name, "");
    EXPECT_EQ(found.price, -3);
    EXPECT_EQ(found.description, "[]");
    int rows = 0;
    // Counts in the table itself, because a lookup that returns one product could not show a
    // duplicate row.
    KDDatabase::exec("count", database.db, "SELECT COUNT(*) FROM products", nullptr, [&rows](sqlite3_stmt* statement) {
        rows = sqlite3_column_int(statement, 0);
        return true;
    });
    EXPECT_EQ(rows, 1);
    // Quotes and SQL in the texts are only data.
    ASSERT_TRUE(database.storeProduct(product("x' OR '1'='1", "a'; DROP TABLE products; --", 1, "")));
    // Used as part of the SQL text, this barcode would match other rows too. As a bound value it
    // finds just its own product, and the other one keeps its price.
    EXPECT_EQ(database.findProductByBarcode("x' OR '1'='1").name, "a'; DROP TABLE products; --");
    EXPECT_EQ(database.findProductByBarcode("4901234567894").price, -3);
}

TEST_F(KDProductDatabaseTest, ARowWithoutDescriptionReadsAsEmpty) {
    // The INSERT leaves out the description, as in a row written before that column was added;
    // reading it must give an empty text.
    ASSERT_TRUE(KDDatabase::exec("old row", database.db, "INSERT INTO products (barcode,name,price) VALUES('1','Old',5)"));
    KDProductDatabase::Product found = database.findProductByBarcode("1");
    EXPECT_EQ(found.name, "Old");
    EXPECT_EQ(found.description, "");
    // A reopened store keeps its rows.
    KDProductDatabase reopened;
    // Opened while the first store is still open on the same folder, so both have to be able to
    // use the file at once.
    ASSERT_TRUE(reopened.open(folder));
    EXPECT_EQ(reopened.findProductByBarcode("1").price, 5);
}

TEST_F(KDProductDatabaseTest, ClearingRemovesEveryProductAndTheStoreStaysUsable) {
    ASSERT_TRUE(database.storeProduct(product("1", "One", 1, "")));
    ASSERT_TRUE(database.storeProduct(product("2", "Two", 2, "")));
    // Only the rows go: the table remains, so a product can be stored again without another
    // open().
    EXPECT_TRUE(database.clear());
    EXPECT_EQ(database.findProductByBarcode("1").barcode, "");
    EXPECT_EQ(database.findProductByBarcode("2").barcode, "");
    EXPECT_TRUE(database.clear());   // an empty store clears too
    ASSERT_TRUE(database.storeProduct(product("1", "Again", 3, "")));
    EXPECT_EQ(database.findProductByBarcode("1").name, "Again");
}

}  // namespace
