// The progress panel: what the download task does, asked of the program once a second. When
// the task ends, the download notice at the top of the page takes the end notice's words.
(function () {
  // Each submission carries the name the page was served with: the program acts on it once.
  document.addEventListener('submit', function (e) {
    var main = document.getElementById('ID-btn1');
    var name = main && main.getAttribute('data-cihao');
    var form = e.target;
    if (!name || !form || form.querySelector('input[name="CiHao"]')) return;
    var field = document.createElement('input');
    field.type = 'hidden';
    field.name = 'CiHao';
    field.value = name;
    form.appendChild(field);
  }, true);
  // A refused date range: what was typed goes back into the fields, marked as refused.
  document.addEventListener('DOMContentLoaded', function () {
    var refused = document.querySelector('h4[data-qishi]');
    if (!refused) return;
    [['QiShiRiQi', 'data-qishi'], ['JieZhiRiQi', 'data-jiezhi']].forEach(function (f) {
      var field = document.getElementById(f[0]);
      if (!field) return;
      field.value = refused.getAttribute(f[1]);
      field.setAttribute('aria-invalid', 'true');
    });
  });
  var panel = document.getElementById('JinDu');
  var head = document.createElement('div');
  var horizon = document.createElement('div');
  var bar = document.createElement('progress');
  bar.setAttribute('aria-label', '下载进度');
  var times = document.createElement('span');
  horizon.appendChild(bar);
  horizon.appendChild(times);
  // The failed files: a list that stays open while the panel moves on.
  var failed = document.createElement('details');
  var failedCount = document.createElement('summary');
  var failedList = document.createElement('ol');
  failed.appendChild(failedCount);
  failed.appendChild(failedList);
  var tail = document.createElement('div');
  var shownFailures = '';
  // The tab's title follows the task: its progress while it runs, its result once it ended.
  var baseTitle = document.title;
  var busy = false;
  var ask = document.getElementById('TongZhiAnNiu');
  var canNotify = typeof Notification !== 'undefined';
  if (ask && canNotify && Notification.permission === 'default') {
    ask.hidden = false;
    ask.addEventListener('click', function () {
      Notification.requestPermission().then(function () { ask.hidden = Notification.permission === 'default'; });
    });
  }
  function percent(p) {
    if (p.totalPages > 0) return Math.round(100 * Math.min(Math.max(p.page - 1, 0), p.totalPages) / p.totalPages);
    if (p.totalPosts > 0) return Math.round(100 * Math.min(p.postsSeen, p.totalPosts) / p.totalPosts);
    return -1;
  }
  function resultWord(p) { return p.result === 'done' ? '完成' : p.result === 'stopped' ? '已停止' : '下载未完成'; }
  function title(p) {
    if (!p.name) {
      document.title = baseTitle;
    } else if (p.running) {
      var pc = percent(p);
      document.title = (pc >= 0 ? '(' + pc + '%) ' : '') + '正在下载：' + p.name;
    } else if (p.outcome) {
      document.title = resultWord(p) + '：' + p.name;
    }
    // The whole queue ended while this page watched it: a notification, when allowed.
    var now = p.running || p.queue.length > 0;
    if (busy && !now && p.outcome && canNotify && Notification.permission === 'granted') {
      try { new Notification('Kelomi下载', { body: resultWord(p) + '：' + p.name }); } catch (e) { /* not shown */ }
    }
    busy = now;
  }
  var seenRunning = false, polls = 0;
  function line(box, text, cls) {
    var p = document.createElement('div');
    p.textContent = text;
    if (cls) p.className = cls;
    box.appendChild(p);
  }
  function size(b) { return b >= 1048576 ? (b / 1048576).toFixed(1) + ' MB' : Math.round(b / 1024) + ' KB'; }
  function span(s) { return Math.floor(s / 60) + '分' + (s % 60) + '秒'; }
  function showFailures(p) {
    var text = JSON.stringify(p.failures);
    if (text === shownFailures) return;
    shownFailures = text;
    failedList.textContent = '';
    p.failures.forEach(function (f) {
      var li = document.createElement('li');
      li.textContent = f.file + '　' + (f.host ? f.host + '　' : '') + f.reason;
      failedList.appendChild(li);
    });
  }
  // The download notice of this account at the top of the page: an h4 above the panel whose
  // button opens the account's folder.
  function topNotices(name) {
    return Array.prototype.filter.call(document.querySelectorAll('h4'), function (h) {
      if (!(panel.compareDocumentPosition(h) & Node.DOCUMENT_POSITION_PRECEDING)) return false;
      return Array.prototype.some.call(h.querySelectorAll('input'), function (i) { return i.name === 'KaiMuLu&' + name; });
    });
  }
  function endNotice(p) {
    topNotices(p.name).forEach(function (h) {
      var first = h.firstChild;
      if (!first) return;
      if (first.nodeType !== Node.TEXT_NODE) {
        first = document.createTextNode('');
        h.insertBefore(first, h.firstChild);
      }
      first.data = '\u00a0\u00a0\u00a0\u00a0' + p.outcome;
      h.className = p.ok ? 'LuZi' : 'HongZI';
    });
  }
  function show(p) {
    head.textContent = '';
    tail.textContent = '';
    panel.style.display = p.name === '' && p.queue.length === 0 ? 'none' : '';
    if (p.name) {
      line(head, (p.running ? '正在下载：' : '上次下载：') + p.name, 'LuZi');
      if (p.note && p.running) line(head, p.note);
      // The account's count, while what was seen stays within it (pinned posts and reposts can
      // take the walk past it).
      if (p.totalPosts >= 0 && p.postsSeen <= p.totalPosts) line(head, '账号共' + p.totalPosts + '条微博');
      // Never a page 0, nor one beyond the total; a wall says how many pictures it has shown.
      var where = p.page <= 0 ? '' : p.totalPages > 0 ? '约第' + Math.min(p.page, p.totalPages) + '页/共' + p.totalPages + '页' : '第' + p.page + '页';
      var wall = p.route && p.route !== '时间线' ? '，已看到图片' + (p.filesSaved + p.filesPresent + p.filesFailed + p.filesGone) + '张' : '';
      line(head, (p.route ? p.route : '') + where + wall + '　帖子：已看' + p.postsSeen + '个，新存' + p.postsSaved + '个　文件：新存' + p.filesSaved +
           '个，已有' + p.filesPresent + '个，失败' + p.filesFailed + '个' +
           (p.filesGone ? '，微博上已不存在' + p.filesGone + '个' : '') + '　共' + size(p.bytes));
      if (p.totalPages > 0) {
        bar.max = p.totalPages;
        bar.value = Math.min(p.running ? p.page - 1 : p.page, p.totalPages);
      } else {
        bar.removeAttribute('value');
      }
      bar.hidden = !p.running && p.totalPages === 0;
      times.textContent = '　已用时 ' + span(p.elapsedSeconds) + (p.etaSeconds >= 0 ? '　预计还需约 ' + span(p.etaSeconds) : '');
      failedCount.textContent = '失败' + p.filesFailed + '个文件' + (p.filesFailed > p.failures.length ? '（列出最近' + p.failures.length + '个）' : '') + '：原因';
      failed.hidden = p.failures.length === 0;
      showFailures(p);
      if (p.current) line(tail, '正在下载文件：' + p.current);
      if (p.wait === 'backoff') line(tail, '等待' + p.waitSeconds + '秒：' + p.waitReason, 'HongZI');
      if (p.wait === 'pace') line(tail, '等待' + p.waitSeconds + '秒');
      if (!p.running && p.outcome) line(tail, p.outcome, p.ok ? 'LuZi' : 'HongZI');
    }
    if (p.queue.length) line(tail, '下载队列：' + p.queue.join('，'));
    title(p);
    if (!panel.firstChild) [head, horizon, failed, tail].forEach(function (e) { panel.appendChild(e); });
    horizon.hidden = !p.name;
    // The first answer after the page was built may already be the end: its notice was
    // built while the task ran.
    if (p.running) {
      seenRunning = true;
    } else if (p.outcome) {
      if (seenRunning) endNotice(p);
      else if (polls === 1) endNotice(p);
    }
  }
  // The login by QR code: its code, the words of its step, and the line under the cookie
  // field, as the program says them (no reload).
  function showLogin(l) {
    var state = document.getElementById('DengLuZhuangTai');
    if (state) {
      state.textContent = l.line;
      state.className = l.lineCls;
    }
    var box = document.getElementById('SaoMa');
    if (!box || l.serial === 0) return;
    box.hidden = false;
    var img = document.getElementById('ErWeiMa');
    var words = document.getElementById('SaoMaZhuangTai');
    var again = document.getElementById('SaoMaZaiLai');
    var code = l.code ? '/erweima.svg?n=' + l.serial : '';
    if (img && code !== (img.getAttribute('src') || '')) {
      if (code) img.setAttribute('src', code);
      else img.removeAttribute('src');
    }
    if (img) img.hidden = !l.code;
    if (words) {
      words.textContent = l.text;
      words.className = l.cls;
    }
    if (again) again.hidden = !l.again;
  }
  function poll() {
    fetch('/jindu', { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (p) { if (p) { polls += 1; show(p); if (p.login) showLogin(p.login); } }, function () {})
      .then(function () { setTimeout(poll, 1000); });
  }
  poll();
})();
