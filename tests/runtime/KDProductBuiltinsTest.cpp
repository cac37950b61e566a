// Product built-ins: registering and finding products by barcode in the user's local store when not
// signed in, and on the server (the fake server on 127.0.0.1) when signed in.
#include "runtime/KDProductBuiltins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

#include "foundation/KDJson.h"
#include "services/KDHttpClient.h"
#include "support/DeviceHelperFixture.h"
#include "support/FakeHttpServer.h"

using namespace runtime_test;
using testing_support::FakeHttpServer;

namespace {

// Runs the product built-ins from scripts and checks what they leave in the script's locals, in
// the local store and on the wire. A test that does not call signIn works against the user's
// product database, and its results are there as soon as the call returns. After signIn the same
// built-ins send HTTP requests, so the test has to step frames until the script wakes or an alert
// opens. Both ways report through the locals serverError and product, which lets the checks stay
// the same.
class KDProductBuiltinsTest : public DeviceHelperFixture {
protected:
    void TearDown() override {
        // These two settings belong to the shared client and not to the fixture, so they are put
        // back here before they can reach another test.
        KDHttpClient::setLoopbackHttpAllowed(false);
        KDHttpClient::getInstance()->setConnectionCheck(nullptr);
        DeviceHelperFixture::TearDown();
    }

    void signIn(FakeHttpServer& server) {
        // A fatal gtest assertion returns from the enclosing function, which therefore has to be
        // void. The server starts first because its url is read just below.
        ASSERT_TRUE(server.start());
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->apiBaseUrl = server.url("");
        KDHttpClient::setLoopbackHttpAllowed(true);
        // Reports a connection at all times, so the result does not depend on the network of the
        // machine that runs the test.
        KDHttpClient::getInstance()->setConnectionCheck([] { return true; });
        user->signedIn = true;
    }

    // Registers through the built-in; the script is left as the completion left it.
    KDProcessor* registerProduct(std::vector<KDValue*> arguments, int index = 0) {
        KDProcessor* registering = script(index);
        callBuiltin(registering, "@registerProductByBarcode", arguments);
        return registering;
    }
    KDProcessor* findProduct(const std::string& barcode, int index = 1) {
        // The default index differs from the one in registerProduct, so a test can register and
        // find without naming the same script twice.
        KDProcessor* finding = script(index);
        callBuiltin(finding, "@findProductByBarcode", {text(barcode)});
        return finding;
    }
};

TEST_F(KDProductBuiltinsTest, OfflineARegisteredProductIsFoundAgainAndUpdatedInPlace) {
    KDProcessor* registering =
        registerProduct({text("4901234567894"), text("Green tea"), number(99.9), text("hot"), number(2)});
    EXPECT_FALSE(registering->isWaiting());
    EXPECT_EQ(local(registering, "serverError"), "0");

    KDProcessor* finding = findProduct("4901234567894");
    EXPECT_FALSE(finding->isWaiting());
    EXPECT_EQ(local(finding, "serverError"), "0");
    nlohmann::json product = parseJson(local(finding, "product"));
    EXPECT_EQ(product["name"], "Green tea");
    // The local store keeps whole prices: 99.9 is cut to 99, not rounded to 100, and comes back as
    // a string.
    EXPECT_EQ(product["price"], "99");
    // The arguments after the price are gathered into one JSON array, stored as text, with strings
    // and numbers keeping their types.
    EXPECT_EQ(product["description"], R"(["hot",2])");
    EXPECT_EQ(result(finding), local(finding, "product"));

    // The second registration replaces the whole record. An empty name and a negative price are
    // accepted, and with no further arguments the description becomes an empty array instead of
    // keeping the old one.
    registering = registerProduct({text("4901234567894"), text(""), number(-5)}, 2);
    EXPECT_EQ(local(registering, "serverError"), "0");
    KDProductDatabase::Product stored = user->productDatabase->findProductByBarcode("4901234567894");
    EXPECT_EQ(stored.name, "");
    EXPECT_EQ(stored.price, -5);
    EXPECT_EQ(stored.description, "[]");
}

TEST_F(KDProductBuiltinsTest, OfflineAnUnknownBarcodeAlertsInvalidParameters) {
    KDProcessor* finding = findProduct("0000000000000");
    // The error is already in the local while the alert is open; the script itself goes on only
    // after the dialog is answered.
    EXPECT_EQ(local(finding, "serverError"), "1");
    EXPECT_EQ(openDialog(), "Error|Invalid parameters");
    EXPECT_TRUE(finding->isWaiting());
    screen->primaryCallback(0);
    EXPECT_FALSE(finding->isWaiting());

    // A price that is no number cannot be stored (nor sent as a JSON number).
    for (double price : {std::nan(""), HUGE_VAL}) {
        // The start value remains if the completion never runs, so a missing callback fails the
        // check below.
        int reported = -1;
        helper->registerProductByBarcode("2", "x", price, "[]", [&](KDProgramHelper::Result r) { reported = r; });
        EXPECT_EQ(reported, KDProgramHelper::INVALID_PARAMETERS);
    }
    // An empty barcode in the returned product means that nothing was found, so neither refused
    // price left a record.
    EXPECT_EQ(user->productDatabase->findProductByBarcode("2").barcode, "");
}

TEST_F(KDProductBuiltinsTest, SignedInTheServerFindsAndRegistersWithAnEncodedBarcode) {
    FakeHttpServer server;
    server.route("GET", "/api/v1/products/barcode", [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.contentType = "application/json";
        reply.body = R"({"name":"Tea","price":120})";
        return reply;
    });
    server.route("POST", "/api/v1/products/barcode", [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.status = 201;
        reply.body = "{}";
        return reply;
    });
    signIn(server);

    KDProcessor* finding = findProduct("49&a=b c/1");
    // The reply arrives while frames are being stepped, so the locals may be read only after the
    // script has stopped waiting.
    ASSERT_TRUE(framesUntil([&] { return !finding->isWaiting(); }));
    EXPECT_EQ(local(finding, "serverError"), "0");
    nlohmann::json product = parseJson(local(finding, "product"));
    EXPECT_EQ(product["name"], "Tea");
    // The server sends the number 120, but the script sees a string, just as it does with a
    // product from the local store.
    EXPECT_EQ(product["price"], "120");

    KDProcessor* registering = registerProduct({text("4901234567894"), text("Tea"), number(99.5), text("cold")});
    ASSERT_TRUE(framesUntil([&] { return !registering->isWaiting(); }));
    EXPECT_EQ(local(registering, "serverError"), "0");

    std::vector<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    // The ampersand becomes %26, the equals sign %3D, the space a plus and the slash %2F. Left as
    // it is, the ampersand would cut the barcode to 49 and start a second parameter.
    EXPECT_EQ(requests[0].query, "ean13=49%26a%3Db+c%2F1");
    EXPECT_EQ(requests[1].method, "POST");
    // The price goes out as a number with its fraction, unlike in the local store. The description
    // is a string that holds JSON, hence the escaped quotes.
    EXPECT_EQ(requests[1].body, R"({"description":"[\"cold\"]","ean13":"4901234567894","name":"Tea","price":99.5})");
    EXPECT_EQ(requests[1].headerValues("content-type"),
              (std::vector<std::string>{"application/json; charset=utf-8"}));
    // Nothing went to the local store.
    EXPECT_EQ(user->productDatabase->findProductByBarcode("4901234567894").barcode, "");
}

TEST_F(KDProductBuiltinsTest, SignedInAnErrorStatusAlertsServerError) {
    FakeHttpServer server;
    server.route("GET", "/api/v1/products/barcode", [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.status = 500;
        reply.body = "down";
        return reply;
    });
    signIn(server);
    KDProcessor* finding = findProduct("4901234567894");
    // Waits for the alert and not for the script, which stays on hold while a dialog is open.
    ASSERT_TRUE(framesUntil([&] { return !openDialog().empty(); }));
    EXPECT_EQ(openDialog(), "Error|Server error");
    EXPECT_EQ(local(finding, "serverError"), "1");
    // The slot is free again although the alert has not been answered, so a failed request does
    // not keep it occupied.
    EXPECT_FALSE(helper->isSlotFull(KDProgramHelper::FindProductSlot));
}

}  // namespace
