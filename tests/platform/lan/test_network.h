// The network the exchange tests run on: 127.0.0.1, with a block of ports taken at random once per
// test program, so copies started by other test programs at the same time neither see its copies nor
// take its ports; and a bounded wait on the event loop.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>

#include "platform/lan/tethering.h"

namespace lantest {

inline lan::TLanNetwork TestNetwork(int discoveryMs) {
  // Below the range the system hands out for outgoing connections.
  static const quint16 base = static_cast<quint16>(20000 + QRandomGenerator::global()->bounded(600) * 16);
  lan::TLanNetwork n = lan::TLanNetwork::Loopback();
  n.FirstUdpPort = base;
  n.LastUdpPort = base + 7;
  n.FirstTcpPort = base + 8;
  n.LastTcpPort = base + 15;
  n.DiscoveryMs = discoveryMs;
  // Every copy of a test shares one process and the machine with other tests: the keys derived at
  // once by all of them may take a while, which is no peer's fault.
  n.HandshakeMs = 60000;
  return n;
}

// Runs the event loop until the condition holds; false when it still does not after `limitMs` (a hang,
// not a measure of speed).
template <typename Pred>
bool WaitUntil(Pred pred, int limitMs = 20000) {
  QDeadlineTimer deadline(limitMs);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace lantest
