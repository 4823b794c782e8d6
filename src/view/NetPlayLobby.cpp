// A network match through a lobby, in the window: the room's code in large
// letters while the way to the other side is sought, the step of the way
// under way, and what each failure tells the player.
#include <algorithm>
#include <cstdio>

#include "i18n/Tr.h"
#include "platform/Text.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {

// Turns the state of the lobby transport into what the player reads while a room is being reached.
// DrawLobby picks one line for the current step, borrowing LobbyMessage's text once the step is
// Failed, and paints it with the room code. LobbyKey copies that code and leaves its result in
// m_lobbyNote, which later calls of DrawLobby show. The texts pass through i18n::Tr before Format
// fills them, so a translation may hold at most two %s and no other conversion; a result over 511
// bytes is cut.
std::string Format(const char* format, const std::string& a = {}, const std::string& b = {}) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str());
  return buffer;
}

// The path in the player's words.
std::string PathText(const std::string& path) {
  // Compared by exact wording: a path name worded otherwise is shown as it came, untranslated.
  if (path == "on the LAN") return i18n::Tr("局域网内");
  if (path == "directly") return i18n::Tr("直接连接");
  if (path == "through the relay") return i18n::Tr("经大厅中转");
  return path;
}

}  // namespace

std::string NetPlay::LobbyMessage() const {
  const std::string lobby = m_request.lobby + ":" + std::to_string(m_request.lobbyPort);
  // The transport's code wins over the typed one; a joiner may fail before the transport has any.
  const std::string code = m_lobby && m_lobby->RoomCode() ? *m_lobby->RoomCode() : m_request.roomCode;
  using net::LobbyFailure;
  // Without a lobby transport this counts as Other, so the caller still gets a sentence to show.
  switch (m_lobby ? m_lobby->Failure() : LobbyFailure::Other) {
    case LobbyFailure::BadCode:
      // Quotes what was typed, not `code`, since the player has to see the mistake in their own
      // entry.
      return Format(i18n::Tr("“%s”不是房间号：房间号是 6 个字母或数字，例如 KX7-M4Q。"), m_request.roomCode);
    case LobbyFailure::BadLobby: return Format(i18n::Tr("找不到大厅 %s，请检查地址。"), m_request.lobby);
    case LobbyFailure::LobbyNameSilent:
      return Format(i18n::Tr("查找大厅 %s 的地址时名字服务器没有回应，请检查网络。"), m_request.lobby);
    case LobbyFailure::NoSocket: return i18n::Tr("无法打开游戏的网络端口。");
    case LobbyFailure::Unreachable:
      return Format(i18n::Tr("大厅 %s 没有回应。请检查地址和网络，或稍后再试。"), lobby);
    case LobbyFailure::LostLobby: return Format(i18n::Tr("与大厅 %s 的联系中断了。"), lobby);
    case LobbyFailure::NoSuchRoom: return Format(i18n::Tr("没有房间号为 %s 的房间，请核对房间号。"), code);
    case LobbyFailure::RoomFull: return Format(i18n::Tr("房间 %s 已满。"), code);
    case LobbyFailure::RateLimited: return i18n::Tr("从这个地址尝试的次数太多，请稍等片刻再试。");
    case LobbyFailure::LobbyFull: return i18n::Tr("大厅已满，请稍后再试。");
    case LobbyFailure::RoomLocked:
      return Format(i18n::Tr("有人猜错房间 %s 的房间号太多次，房间已锁定：请房主创建新房间。"), code);
    case LobbyFailure::RoomClosed: return Format(i18n::Tr("房间 %s 已关闭。"), code);
    case LobbyFailure::None:
    case LobbyFailure::Other: break;
  }
  return i18n::Tr("无法连接到对方：对方没有回应。");
}

bool NetPlay::LobbyKey(UINT vk) {
  // With no code yet, C is not taken and stays free for the caller.
  if (vk != 'C' || !m_lobby || !m_lobby->RoomCode()) return false;
  m_lobbyNote = m_view->GetWindow()->CopyText(*m_lobby->RoomCode()) ? i18n::Tr("房间号已复制。")
                                                                    : i18n::Tr("无法复制房间号。");
  // Taken even when the copy failed: the note tells the player.
  return true;
}

void NetPlay::DrawLobby() {
  std::string step;
  const std::string lobby = m_request.lobby + ":" + std::to_string(m_request.lobbyPort);
  // Needs m_lobby set: unlike LobbyMessage, nothing here checks it.
  switch (m_lobby->Step()) {
    case net::LobbyStep::LookingUp: step = Format(i18n::Tr("正在查找大厅 %s 的地址…"), m_request.lobby); break;
    case net::LobbyStep::AskingLobby: step = Format(i18n::Tr("正在联系大厅 %s…"), lobby); break;
    case net::LobbyStep::InRoom:
      step = m_lobby->IsRoomHost() ? i18n::Tr("房间已开好，等待对方用房间号加入…") : i18n::Tr("已进入房间，等待对方…");
      break;
    case net::LobbyStep::Punching: step = i18n::Tr("正在直接连接对方…"); break;
    case net::LobbyStep::Connecting:
      step = Format(i18n::Tr("已找到对方（%s），正在连接…"), PathText(m_lobby->PathName()));
      break;
    case net::LobbyStep::Connected:
      step = Format(i18n::Tr("已连接（%s），等待对方…"), PathText(m_lobby->PathName()));
      break;
    case net::LobbyStep::Failed: step = LobbyMessage(); break;
  }

  if (!m_view->m_memDC.GetSurface()) return;
  Blank();
  const auto line = [&](const std::string& text, int height, int y, COLORREF colour) {
    CentredText(text, height, FW_BOLD, y, colour);
  };
  // Before the code exists only the step and the hints are drawn. The split needs at least three
  // characters, or substr(3) throws; KX7M4Q is shown as KX7 M4Q.
  if (const auto code = m_lobby->RoomCode()) {
    line(i18n::Tr("房间号"), kTextHeight, 70, RGB(200, 200, 200));
    // Three and three, as people read codes aloud; typing it either way works.
    line(code->substr(0, 3) + " " + code->substr(3), 96, 110, RGB(255, 255, 0));
  }
  line(step, kTextHeight, 250, RGB(255, 255, 255));
  line(m_lobbyNote, kTextHeight - 6, 300, RGB(120, 220, 120));
  // Offers C under the same condition as LobbyKey accepts it.
  line(m_lobby->RoomCode() ? i18n::Tr("按 C 复制房间号，按 Esc 取消") : i18n::Tr("按 Esc 取消"), kTextHeight - 6, 380,
       RGB(160, 160, 160));

  Present();
}
