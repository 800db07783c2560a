// A board program for the link tests and the link benchmark: one THDDEClient
// that answers its lobby. Each received payload is a command:
//   ECHO...            the payload goes back unchanged
//   SETSEQ / n         the send counter becomes n
//   BURST / n          n payloads "B\r\n<i>" go to the lobby, i = 1..n
//   EMPTY              an empty payload goes to the lobby
//   STATE              "STATE\r\n<connect>\r\n<lobbyAlive>" goes to the lobby
//   CRASHMIDSEND       creates the section of the next payload, then dies by
//                      SIGKILL before announcing it
//   EXIT               the program ends (and says so on the link)
// anything else        "GOT\r\n<number>\r\n<length>\r\n" + the payload goes back
// When introduced it sends "ACCEPT\r\n<topic>\r\n<lobby window>". On code 4 it
// sends "DISCONNECTED\r\n<connect>" while the lobby lives, and ends when the
// lobby has gone (its side of the conversation closed). On the close request it sends "CLOSING" and ends.
#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <string>
#include <unistd.h>

#include "shared/link/commands.h"
#include "shared/link/hdde.h"
#include "shared/link/names.h"
#include "shared/link/section.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    boardlink::THDDEClient client;
    if (!client.listening()) return 2;
    auto send = [&client](const std::string& text) { client.SendToLobby(QByteArray::fromStdString(text)); };
    auto quit = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    // A board left behind by a failed test does not live for ever.
    QTimer::singleShot(300000, qApp, &QCoreApplication::quit);

    QObject::connect(&client, &boardlink::THDDEClient::OnAccept, [&] {
        send("ACCEPT\r\n" + client.topic().toStdString() + "\r\n" + std::to_string(client.lobbyWindow()));
    });
    QObject::connect(&client, &boardlink::THDDEClient::OnRecv, [&](const QByteArray& data) {
        const std::string text = data.toStdString();
        const std::optional<boardlink::BoardCommand> c = boardlink::parseCommand(text);
        const std::string word = c ? c->word : std::string();
        if (word.rfind("ECHO", 0) == 0) {
            client.SendToLobby(data);
        } else if (word == "SETSEQ") {
            client.setSendCounter(static_cast<std::uint16_t>(std::stoul(std::string(c->arg(0)))));
        } else if (word == "BURST") {
            const int n = std::stoi(std::string(c->arg(0)));
            for (int i = 1; i <= n; ++i) send("B\r\n" + std::to_string(i));
        } else if (word == "EMPTY") {
            client.SendToLobby(QByteArray());
        } else if (word == "STATE") {
            send("STATE\r\n" + std::to_string(client.connect()) + "\r\n" + std::to_string(client.lobbyAlive()));
        } else if (word == "CRASHMIDSEND") {
            namespace d = boardlink::detail;
            const std::uint16_t next = client.sendCounter() + 1;
            d::writeSection(d::sectionName(d::sectionPrefix(d::linkFolder()), ::getpid(),
                                           d::boardSectionPart(client.topic().toStdString(), next)),
                            "lost");
            ::raise(SIGKILL);
        } else if (word == "EXIT") {
            quit();
        } else {
            send("GOT\r\n" + std::to_string(client.lastReceivedNumber()) + "\r\n" + std::to_string(data.size()) +
                 "\r\n" + text);
        }
    });
    // Like the Go clock, the board looks whether its lobby still lives, and ends
    // when it has gone.
    QTimer lobbyWatch;
    QObject::connect(&lobbyWatch, &QTimer::timeout, [&] {
        if (!client.lobbyAlive()) quit();
    });
    QObject::connect(&client, &boardlink::THDDEClient::OnDisconnect, [&] {
        if (client.lobbyAlive()) {
            send("DISCONNECTED\r\n" + std::to_string(client.connect()));
            lobbyWatch.start(20);
        } else {
            quit();
        }
    });
    QObject::connect(&client, &boardlink::THDDEClient::closeRequested, [&] {
        send("CLOSING");
        quit();
    });
    return app.exec();
}
