#!/usr/bin/env bash
# The commit-msg hook and its installer on scratch clones: the installed hook refuses a subject of 73
# characters and a second line that is not blank, takes 72 (characters, not bytes); the installer leaves
# a linked worktree and a hook of someone else's alone.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org \
  GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.org
failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }

clone() { # folder: a scratch clone holding the project's hook scripts
  mkdir -p "$1/scripts" && git -C "$1" init -q
  cp -r "$root/scripts/git-hooks" "$root/scripts/install_git_hooks.sh" "$1/scripts/"
}
commit() { # folder, message: commits a change with the message, status of git commit
  echo "$RANDOM$RANDOM" >>"$1/file" && git -C "$1" add file && git -C "$1" commit -q -m "$2" >/dev/null 2>&1
}
repeat() { local s=""; for _ in $(seq "$2"); do s+=$1; done; printf '%s' "$s"; }

repo=$work/repo
clone "$repo"
sh "$repo/scripts/install_git_hooks.sh" "$repo" >/dev/null
[ -x "$repo/.git/hooks/commit-msg" ] && ok "the installer puts the hook in the clone" ||
  bad "no hook in $repo/.git/hooks"

s72="Tests: $(repeat x 65)"
s73="Tests: $(repeat x 66)"
wide="Tests: $(repeat é 65)"  # 72 characters, 137 bytes
# case: expected status (0 taken, 1 refused) | message | what it shows
cases=(
  "0|$s72|a subject of 72 characters is taken"
  "1|$s73|a subject of 73 characters is refused"
  "0|$wide|characters are counted, not bytes"
  "0|$s72\n\nWhy the change was made.|a body after a blank line is taken"
  "1|Tests: a subject\nwith a second line|a second line that is not blank is refused"
  "1|$s73\n\nWhy.|a long subject with a body is refused"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want message what <<<"$c"
  commit "$repo" "$(printf '%b' "$message")"
  got=$?
  [ "$got" = "$want" ] && ok "$what" || bad "$what (git commit exit $got)"
done
git -C "$repo" commit -q --allow-empty --no-verify -m "$s73" && ok "--no-verify passes the hook by" ||
  bad "--no-verify"

# Installing again keeps one hook; a hook the installer did not write stays.
sh "$repo/scripts/install_git_hooks.sh" "$repo" >/dev/null
grep -q "Installed by scripts/install_git_hooks.sh" "$repo/.git/hooks/commit-msg" && ok "installing again" ||
  bad "installing again"
other=$work/other
clone "$other"
printf '#!/bin/sh\nexit 0\n' >"$other/.git/hooks/commit-msg" && chmod +x "$other/.git/hooks/commit-msg"
sh "$other/scripts/install_git_hooks.sh" "$other" >/dev/null
grep -q "Installed by" "$other/.git/hooks/commit-msg" && bad "a hook of someone else's was replaced" ||
  ok "a hook of someone else's stays"

# A linked worktree shares its main checkout's hooks: its build installs nothing.
main=$work/main
clone "$main"
commit "$main" "Tests: first" || true
git -C "$main" add -A && git -C "$main" commit -q --no-verify -m "Tests: scripts" >/dev/null
git -C "$main" worktree add -q "$work/linked" >/dev/null 2>&1
rm -f "$main/.git/hooks/commit-msg"
sh "$work/linked/scripts/install_git_hooks.sh" "$work/linked" >/dev/null
[ -e "$main/.git/hooks/commit-msg" ] && bad "a linked worktree's build installed into the main checkout" ||
  ok "a linked worktree installs nothing"
exit $failed
