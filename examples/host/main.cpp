// A shop's main window: an amount, a Pay button and the library's answer.
//
//   zorv-host-example [--header KEY=VALUE]... [--amount YEN] [--pay]
//
// --header fills the header dictionary (userId, userPassword, readerType, ...);
// --pay presses Pay at once, prints the answer as JSON and exits (0 when the
// payment succeeded), for a run without a person at the screen.
#include <zorv/ZorvHandler.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

using zorv::ZorvRequestParam;

// The request key with that name, or nullptr.
static const ZorvRequestParam* keyNamed(const QString& name) {
    for (const ZorvRequestParam* key : ZorvRequestParam::all())
        if (key->rawValue() == name)
            return key;
    return nullptr;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({"header", "A header entry.", "KEY=VALUE"});
    options.addOption({"amount", "The amount in yen.", "YEN", "1500"});
    options.addOption({"pay", "Pay at once, print the answer and exit."});
    options.process(app);

    zorv::ZorvRequestDictionary header;
    for (const QString& entry : options.values("header")) {
        const ZorvRequestParam* key = keyNamed(entry.section('=', 0, 0));
        if (!key) {
            std::fprintf(stderr, "no header key %s\n", qPrintable(entry));
            return 2;
        }
        header.insert(*key, entry.section('=', 1));
    }

    QMainWindow window;
    window.setWindowTitle("Shop");
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    auto* amount = new QLineEdit(options.value("amount"));
    auto* pay = new QPushButton("Pay");
    auto* answer = new QLabel;
    answer->setWordWrap(true);
    layout->addRow("Amount (yen)", amount);
    layout->addRow(pay);
    layout->addRow(answer);
    window.setCentralWidget(form);
    window.resize(480, 320);
    window.show();

    zorv::ZorvHandler::initSdk();
    zorv::ZorvHandler::setHostWindow(&window);
    zorv::ZorvHandler handler;
    const bool headless = options.isSet("pay");

    QObject::connect(pay, &QPushButton::clicked, [&] {
        pay->setEnabled(false);
        zorv::ZorvRequestDictionary request;
        request.insert(ZorvRequestParam::amount(), amount->text());
        handler.startPayment(header, request, [&](const zorv::ZorvResponseDictionary& response) {
            const QByteArray json = response.toJson();
            answer->setText(QString::fromUtf8(json));
            pay->setEnabled(true);
            if (headless) {
                std::printf("%s\n", json.constData());
                app.exit(response.text(zorv::ZorvResponseParam::status()) == "success" ? 0 : 1);
            }
        });
    });
    if (headless)
        QTimer::singleShot(0, pay, &QPushButton::click);
    return app.exec();
}
