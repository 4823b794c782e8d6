// The host's port on the router: asked for when a match is hosted directly,
// the address to give the other player on the waiting screen and on stderr,
// removed with the match (the mapping goes with this NetPlay).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "i18n/Tr.h"
#include "platform/Text.h"
#include "portmap/PortMapper.h"
#include "settings/Settings.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {

std::string Format(const char* format, const std::string& a, unsigned b = 0) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), b);
  return buffer;
}
std::string Format(const char* format, unsigned a) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

}  // namespace

bool NetPlay::PortMappingWanted() {
  // Players may keep their router closed; the tests outside their own
  // network namespaces set VANTROK_NO_PORTMAP, so that nothing is sent to
  // the machine's real router.
  return settings::AppSettings().GetBool("net.portmap", true) && std::getenv("VANTROK_NO_PORTMAP") == nullptr;
}

void NetPlay::MapPort(std::unique_ptr<portmap::PortMapping> mapping) {
  m_portMapping = std::move(mapping);
  m_portMapTold = false;
}

void NetPlay::StartPortMapping() {
  if (PortMappingWanted()) {
    // Remembered in the data folder while it stands: a run that is killed
    // has the next one remove it.
    portmap::PortMapping::Options options;
    options.recordFolder = settings::DataDir().string();
    MapPort(std::make_unique<portmap::PortMapping>(portmap::RouterPortMapper(), m_request.port,
                                                   portmap::Protocol::Udp, options));
    return;
  }
  m_portMapOff = true;
  m_lanAddress = portmap::LanAddress();
  portmap::MapResult off;
  off.failure = portmap::Failure::Disabled;
  off.internalAddress = m_lanAddress;
  std::fprintf(stderr, "vantrok: %s\n", portmap::LogLine(off, m_request.port).c_str());
  std::fflush(stderr);
}

void NetPlay::PollPortMapping() {
  if (!m_portMapping || m_portMapTold) return;
  if (m_portMapping->GetState() == portmap::PortMapping::State::Asking) return;
  m_portMapTold = true;
  const portmap::MapResult r = m_portMapping->Result();
  std::fprintf(stderr, "vantrok: %s (router answered in %lld ms)\n", portmap::LogLine(r, m_request.port).c_str(),
               static_cast<long long>(m_portMapping->AnswerTime().count()));
  std::fflush(stderr);
}

void NetPlay::EndPortMapping() {
  if (!m_portMapping) return;
  const portmap::MapResult r = m_portMapping->Result();
  if (r.mapped) {
    std::fprintf(stderr, "vantrok: removing the port mapping %s:%u from the router\n", r.externalAddress.c_str(),
                 unsigned{r.externalPort});
    std::fflush(stderr);
  }
  m_portMapping.reset();
}

// The host's waiting screen: the port, the address to give, what the router
// said.
void NetPlay::DrawHostWaiting() {
  std::vector<std::string> lines;  // under the first
  const unsigned port = m_request.port;
  if (!m_portMapping) {
    // Turned off: the LAN address, and the port to forward by hand.
    lines.push_back(Format(i18n::Tr("请对方加入 %s:%u（仅限局域网）"), m_lanAddress.empty() ? "?" : m_lanAddress, port));
    lines.push_back(i18n::Tr("端口映射已在设置中关闭（net.portmap）"));
    lines.push_back(Format(i18n::Tr("外网玩家要加入，需在路由器上转发 UDP 端口 %u"), port));
    lines.push_back(i18n::Tr("按 Esc 取消"));
  } else {
    const portmap::MapResult r = m_portMapping->Result();
    switch (m_portMapping->GetState()) {
      case portmap::PortMapping::State::Asking:
        lines.push_back(i18n::Tr("正在请求路由器打开端口…"));
        break;
      case portmap::PortMapping::State::Mapped:
        lines.push_back(Format(i18n::Tr("请对方加入 %s:%u"), r.externalAddress, r.externalPort));
        lines.push_back(Format(i18n::Tr("路由器已通过 %s 打开端口，比赛结束后关闭"), portmap::MethodName(r.method)));
        if (r.behindAnotherNat) lines.push_back(i18n::Tr("路由器本身在另一层 NAT 之后，外网玩家可能无法加入"));
        break;
      case portmap::PortMapping::State::Failed: {
        const std::string lan = r.internalAddress.empty() ? portmap::LanAddress() : r.internalAddress;
        lines.push_back(Format(i18n::Tr("请对方加入 %s:%u（仅限局域网）"), lan.empty() ? "?" : lan, port));
        switch (r.failure) {
          case portmap::Failure::Refused: lines.push_back(i18n::Tr("路由器拒绝打开端口")); break;
          case portmap::Failure::TimedOut: lines.push_back(i18n::Tr("路由器没有回应端口映射请求")); break;
          default: lines.push_back(i18n::Tr("路由器不支持 UPnP 或 NAT-PMP")); break;
        }
        lines.push_back(Format(i18n::Tr("外网玩家要加入，需在路由器上转发 UDP 端口 %u"), port));
        break;
      }
    }
    lines.push_back(i18n::Tr("按 Esc 取消"));
  }

  if (!m_view->m_memDC.GetSurface()) return;
  Blank();
  int y = 150;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    const std::string& text =
        i == 0 ? Format(i18n::Tr("等待对方加入（端口 %u）…"), port) : lines[i - 1];
    // The waiting line and the address large, the notes smaller.
    const int height = i <= 1 ? kTextHeight : 20;
    CentredText(text, height, FW_MEDIUM, y,
                i == 0 ? RGB(255, 255, 0) : i == 1 ? RGB(255, 255, 255) : RGB(200, 200, 200));
    y += height + (i == 0 ? 24 : 12);
  }
  Present();
}
